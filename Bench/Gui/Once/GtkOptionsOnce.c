/* The peer of the options-page benchmark: a GTK 4 window that reads the same 300 settings from
 * an INI document (GKeyFile), builds a scrolled grid of 300 rows (a label and a check button or
 * an entry, set from the document) and exits as soon as its first frame was painted.
 * GSK_RENDERER chooses the drawing (cairo beside our CPU drawer, gl beside our GL drawer). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void AfterPaint(GdkFrameClock* clock, gpointer data)
{
    (void)clock;
    (void)data;
    fflush(NULL);
    _exit(0);
}

static void Mapped(GtkWidget* window, gpointer data)
{
    (void)data;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "after-paint", G_CALLBACK(AfterPaint), NULL);
}

static void Activate(GtkApplication* app, gpointer data)
{
    (void)data;
    GString* ini = g_string_new("[Options]\n");
    for (int i = 0; i < 300; ++i) {
        if (i % 2)
            g_string_append_printf(ini, "opt%d=Value %d\n", i, i);
        else
            g_string_append_printf(ini, "opt%d=1\n", i);
    }
    GKeyFile* doc = g_key_file_new();
    g_key_file_load_from_data(doc, ini->str, ini->len, G_KEY_FILE_NONE, NULL);
    g_string_free(ini, TRUE);

    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 500);
    GtkWidget* grid = gtk_grid_new();
    char text[64], key[32];
    for (int i = 0; i < 300; ++i) {
        snprintf(text, sizeof text, "Setting number %d", i + 1);
        snprintf(key, sizeof key, "opt%d", i);
        gchar* value = g_key_file_get_value(doc, "Options", key, NULL);
        GtkWidget* editor;
        if (i % 2) {
            editor = gtk_entry_new();
            gtk_editable_set_text(GTK_EDITABLE(editor), value ? value : "");
        } else {
            editor = gtk_check_button_new_with_label("Enabled");
            gtk_check_button_set_active(GTK_CHECK_BUTTON(editor), value && strcmp(value, "1") == 0);
        }
        g_free(value);
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(text), 0, i, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), editor, 1, i, 1, 1);
    }
    g_key_file_free(doc);
    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), grid);
    gtk_window_set_child(GTK_WINDOW(window), scroll);
    g_signal_connect(window, "map", G_CALLBACK(Mapped), NULL);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
    return g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, argv);
}
