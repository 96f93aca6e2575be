/* The peer of the row-kinds benchmark: a GTK 4 window that reads the same 500 settings from an
 * INI document (GKeyFile) into a scrolled grid of 500 rows (a label and a scale, spin button,
 * drop-down, colour button, check button, entry, seconds spin button or percentage spin button,
 * set from the document), and once its first frame was painted reads every editor back into the
 * document, writes it out and exits. GSK_RENDERER chooses the drawing (cairo beside our CPU
 * drawer, ngl beside our GL drawer). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* KINDS is the cycle length: row i is of kind i % KINDS, so 500 rows make 62 full cycles and four
   more rows of kinds 0 to 3. The order of kinds must agree in kValues, MakeEditor and SaveBack. */
#define ROWS 500
#define KINDS 8

static const char* const kValues[KINDS] = {"40", "12.5", "1", "40,120,200", "1", "Value text",
                                           "1500", "0.25"};
/* Borrowed pointers, filled in Activate; the grid owns the widgets, so they are valid only while
   the window lives. */
static GtkWidget* Editors[ROWS];
/* Outlives Activate because SaveBack writes the editors' values into the same document. */
static GKeyFile* Doc;

/* Undoes MakeEditor's conversions kind by kind, overwrites each row's value and ends the process,
   so it does not return to the main loop. */
static void SaveBack(void)
{
    char key[32], text[64];
    for (int i = 0; i < ROWS; ++i) {
        snprintf(key, sizeof key, "row%d", i);
        GtkWidget* e = Editors[i];
        switch (i % KINDS) {
        case 0:
            snprintf(text, sizeof text, "%g", gtk_range_get_value(GTK_RANGE(e)));
            break;
        case 1:
            snprintf(text, sizeof text, "%g", gtk_spin_button_get_value(GTK_SPIN_BUTTON(e)));
            break;
        case 2:
            snprintf(text, sizeof text, "%u", gtk_drop_down_get_selected(GTK_DROP_DOWN(e)));
            break;
        case 3: {
            GdkRGBA c;
            gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(e), &c);
            /* Adding 0.5 before the cast rounds to nearest: a channel that comes back as 119.99999
               is still written as 120, not 119. */
            snprintf(text, sizeof text, "%d,%d,%d", (int)(c.red * 255 + 0.5),
                     (int)(c.green * 255 + 0.5), (int)(c.blue * 255 + 0.5));
            break;
        }
        case 4:
            snprintf(text, sizeof text, "%d", gtk_check_button_get_active(GTK_CHECK_BUTTON(e)));
            break;
        case 5:
            snprintf(text, sizeof text, "%s", gtk_editable_get_text(GTK_EDITABLE(e)));
            break;
        case 6:
            /* The editor holds seconds, the document milliseconds: 1.5 is written as 1500. */
            snprintf(text, sizeof text, "%.0f",
                     gtk_spin_button_get_value(GTK_SPIN_BUTTON(e)) * 1000.0);
            break;
        default:
            /* The editor holds a percentage, the document a fraction: 25 is written as 0.25. */
            snprintf(text, sizeof text, "%g", gtk_spin_button_get_value(GTK_SPIN_BUTTON(e)) / 100.0);
            break;
        }
        g_key_file_set_value(Doc, "Rows", key, text);
    }
    gsize length = 0;
    gchar* data = g_key_file_to_data(Doc, &length, NULL);
    /* Success means only that the document gave some text; the values are not compared with those
       loaded. */
    const int ok = data && length > 0;
    g_free(data);
    /* _exit skips the stdio cleanup of a normal exit, so buffered output has to be flushed first. */
    fflush(NULL);
    _exit(ok ? 0 : 1);
}

/* Needs no first-frame guard, as SaveBack ends the process during the first call. */
static void AfterPaint(GdkFrameClock* clock, gpointer data)
{
    (void)clock;
    (void)data;
    SaveBack();
}

/* Waits for "map" because the window is realized by then and has its frame clock. */
static void Mapped(GtkWidget* window, gpointer data)
{
    (void)data;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "after-paint", G_CALLBACK(AfterPaint), NULL);
}

/* Makes the editor for one kind and sets it from the document's text; a missing value gives 0,
   black, unchecked or empty text. */
static GtkWidget* MakeEditor(int kind, const char* value)
{
    /* Parsed for every kind but used only by the numeric ones; the colour, check and text cases
       read the string itself. */
    const double number = value ? atof(value) : 0;
    switch (kind) {
    case 0: {
        GtkWidget* s = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 0.1);
        gtk_range_set_value(GTK_RANGE(s), number);
        return s;
    }
    case 1: {
        /* The 0.01 step also gives the spin button two decimals, so 12.5 shows as 12.50. */
        GtkWidget* s = gtk_spin_button_new_with_range(0, 100, 0.01);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), number);
        return s;
    }
    case 2: {
        static const char* const items[] = {"Left", "Centre", "Right", NULL};
        GtkWidget* d = gtk_drop_down_new_from_strings(items);
        gtk_drop_down_set_selected(GTK_DROP_DOWN(d), (guint)number);
        return d;
    }
    case 3: {
        int r = 0, g = 0, b = 0;
        if (value)
            sscanf(value, "%d,%d,%d", &r, &g, &b);
        GdkRGBA c = {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
        return gtk_color_button_new_with_rgba(&c);
    }
    case 4: {
        GtkWidget* c = gtk_check_button_new_with_label("Enabled");
        gtk_check_button_set_active(GTK_CHECK_BUTTON(c), value && strcmp(value, "1") == 0);
        return c;
    }
    case 5: {
        GtkWidget* e = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(e), value ? value : "");
        return e;
    }
    case 6: {
        /* The upper limit in seconds equals 2147483647 ms, the largest signed 32-bit value; 1500
           from the document becomes 1.5. */
        GtkWidget* s = gtk_spin_button_new_with_range(0, 2147483.647, 0.5);
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(s), 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), number / 1000.0);
        return s;
    }
    default: {
        GtkWidget* s = gtk_spin_button_new_with_range(0, 100, 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), number * 100.0);
        return s;
    }
    }
}

static void Activate(GtkApplication* app, gpointer data)
{
    (void)data;
    GString* ini = g_string_new("[Rows]\n");
    /* Row 9, for example, is of kind 1 and gets "row9=12.5". */
    for (int i = 0; i < ROWS; ++i)
        g_string_append_printf(ini, "row%d=%s\n", i, kValues[i % KINDS]);
    Doc = g_key_file_new();
    g_key_file_load_from_data(Doc, ini->str, ini->len, G_KEY_FILE_NONE, NULL);
    g_string_free(ini, TRUE);

    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 500);
    GtkWidget* grid = gtk_grid_new();
    char text[64], key[32];
    for (int i = 0; i < ROWS; ++i) {
        snprintf(text, sizeof text, "Setting number %d", i + 1);
        snprintf(key, sizeof key, "row%d", i);
        gchar* value = g_key_file_get_value(Doc, "Rows", key, NULL);
        Editors[i] = MakeEditor(i % KINDS, value);
        /* The value is this loop's own copy, and the editor keeps no pointer to it. */
        g_free(value);
        gtk_widget_set_hexpand(Editors[i], TRUE);
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(text), 0, i, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), Editors[i], 1, i, 1, 1);
    }
    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), grid);
    gtk_window_set_child(GTK_WINDOW(window), scroll);
    /* Connected before presenting, or the map signal could pass unseen and the program would never
       save and exit. */
    g_signal_connect(window, "map", G_CALLBACK(Mapped), NULL);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
    /* Passes on at most the program name, so GApplication does not take further arguments for
       files to open. */
    return g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, argv);
}
