/* The peer of the preferences benchmark: GTK 4 builds a settings window COUNT times one after
 * the other: a sidebar of seven pages (GtkStackSidebar over a GtkStack), each page a scrolled
 * grid of labels with check buttons or drop-downs (150 rows in all, the dialog's size), every
 * value read from an INI document (GKeyFile), and OK and Cancel below. For each it prints the
 * microseconds from the start of the build to the end of its first painted frame, then
 * destroys it. GSK_RENDERER chooses the drawing.
 *   kov_gtk_preferences_once COUNT
 * With KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first window is saved there
 * (ImageMagick's import) before it is destroyed. */
#include "GtkFirstPaint.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

enum { kPages = 7, kRowsPerPage = 21 };  /* about 150 rows */

static const char* const kPageNames[kPages] = {"Main",    "Project", "System",   "Timeline",
                                               "Toolbars", "Editor", "Templates"};
static const char* const kChoices[] = {"First choice", "Second choice", "Third choice", NULL};

static GtkWidget* BuildWindow(GKeyFile* doc)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Preferences");
    gtk_window_set_default_size(GTK_WINDOW(window), 660, 640);
    GtkWidget* stack = gtk_stack_new();
    char key[32], text[64];
    for (int p = 0; p < kPages; ++p) {
        GtkWidget* grid = gtk_grid_new();
        for (int r = 0; r < kRowsPerPage; ++r) {
            snprintf(key, sizeof key, "opt_%d_%d", p, r);
            snprintf(text, sizeof text, "Setting %d of page %s", r + 1, kPageNames[p]);
            const int value = g_key_file_get_integer(doc, "Main", key, NULL);
            GtkWidget* editor;
            if (r % 3 == 2) {
                editor = gtk_drop_down_new_from_strings(kChoices);
                gtk_drop_down_set_selected(GTK_DROP_DOWN(editor), (guint)(value % 3));
                gtk_grid_attach(GTK_GRID(grid), gtk_label_new(text), 0, r, 1, 1);
                gtk_grid_attach(GTK_GRID(grid), editor, 1, r, 1, 1);
            } else {
                editor = gtk_check_button_new_with_label(text);
                gtk_check_button_set_active(GTK_CHECK_BUTTON(editor), value != 0);
                gtk_grid_attach(GTK_GRID(grid), editor, 0, r, 2, 1);
            }
        }
        GtkWidget* scroll = gtk_scrolled_window_new();
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), grid);
        gtk_stack_add_titled(GTK_STACK(stack), scroll, kPageNames[p], kPageNames[p]);
    }
    GtkWidget* sidebar = gtk_stack_sidebar_new();
    gtk_stack_sidebar_set_stack(GTK_STACK_SIDEBAR(sidebar), GTK_STACK(stack));
    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(top), sidebar);
    gtk_widget_set_hexpand(stack, TRUE);
    gtk_widget_set_vexpand(stack, TRUE);
    gtk_box_append(GTK_BOX(top), stack);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("OK"));
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("Cancel"));
    GtkWidget* all = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(all), top);
    gtk_box_append(GTK_BOX(all), buttons);
    gtk_window_set_child(GTK_WINDOW(window), all);
    return window;
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    gtk_init();
    GString* ini = g_string_new("[Main]\n");
    for (int p = 0; p < kPages; ++p)
        for (int r = 0; r < kRowsPerPage; ++r)
            g_string_append_printf(ini, "opt_%d_%d=%d\n", p, r, (p + r) % 3);
    for (int i = 0; i < count; ++i) {
        const gint64 begin = g_get_monotonic_time();
        GKeyFile* doc = g_key_file_new();
        g_key_file_load_from_data(doc, ini->str, ini->len, G_KEY_FILE_NONE, NULL);
        GtkWidget* window = BuildWindow(doc);
        g_key_file_free(doc);
        PresentUntilPainted(window);
        printf("%lld\n", (long long)(GPaintedAt - begin));
        CloseAfterPaint(window, i == 0);
    }
    g_string_free(ini, TRUE);
    return 0;
}
