/* The peer of the tool bars benchmark: a GTK 4 window that reads the same six layouts of 30
 * icon buttons from an INI document (GKeyFile), builds six GtkBox rows of buttons with the icon
 * and exits as soon as its first frame was painted. GSK_RENDERER chooses the drawing (cairo
 * beside our CPU drawer, ngl beside our GL drawer).
 *   kov_gtk_toolbars_once ICON.png */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char* IconPath = "";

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
    GString* ini = g_string_new("[Defs]\n");
    for (int i = 0; i < 30; ++i)
        g_string_append_printf(ini, "btn%d=%s,16,24\n", i, IconPath);
    for (int b = 0; b < 6; ++b) {
        g_string_append_printf(ini, "[bar%d]\n", b);
        for (int i = 0; i < 30; ++i)
            g_string_append_printf(ini, "item%d=btn%d,1\n", i + 1, i);
    }
    GKeyFile* doc = g_key_file_new();
    g_key_file_load_from_data(doc, ini->str, ini->len, G_KEY_FILE_NONE, NULL);
    g_string_free(ini, TRUE);

    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 260);
    GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    char section[16], key[16];
    for (int b = 0; b < 6; ++b) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        snprintf(section, sizeof section, "bar%d", b);
        for (int i = 0; i < 30; ++i) {
            snprintf(key, sizeof key, "item%d", i + 1);
            gchar* line = g_key_file_get_value(doc, section, key, NULL);
            if (!line)
                continue;
            char* comma = strchr(line, ',');
            if (comma)
                *comma = 0;
            gchar* def = g_key_file_get_value(doc, "Defs", line, NULL);
            if (def) {
                char* end = strchr(def, ',');
                if (end)
                    *end = 0;
                GtkWidget* button = gtk_button_new();
                GtkWidget* image = gtk_image_new_from_file(def);
                gtk_image_set_pixel_size(GTK_IMAGE(image), 16);
                gtk_button_set_child(GTK_BUTTON(button), image);
                gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
                gtk_box_append(GTK_BOX(row), button);
            }
            g_free(def);
            g_free(line);
        }
        gtk_box_append(GTK_BOX(rows), row);
    }
    g_key_file_free(doc);
    gtk_window_set_child(GTK_WINDOW(window), rows);
    g_signal_connect(window, "map", G_CALLBACK(Mapped), NULL);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    IconPath = argc > 1 ? argv[1] : "";
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
    return g_application_run(G_APPLICATION(app), 1, argv);
}
