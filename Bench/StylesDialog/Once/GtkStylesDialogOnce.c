/* The peer of the styles dialog benchmark: GTK 4 shows a 950 x 700 window holding a GtkListView
 * of the dialog's 700 names (500 styles, 200 themes) COUNT times one after the other. For each
 * it prints the microseconds from the call that makes the window to the end of its first
 * painted frame (twice, as our program prints its first frame and its first frame with the
 * lists filled), then destroys it. GSK_RENDERER chooses the drawing.
 *   kov_gtk_styles_dialog_once COUNT
 * With KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first window is saved there
 * (ImageMagick's import). */
#include "GtkFirstPaint.h"
#include "StylesDialogNames.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static void SetupRow(GtkSignalListItemFactory* factory, GtkListItem* item, gpointer data)
{
    (void)factory;
    (void)data;
    GtkWidget* label = gtk_label_new(NULL);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_list_item_set_child(item, label);
}

static void BindRow(GtkSignalListItemFactory* factory, GtkListItem* item, gpointer data)
{
    (void)factory;
    (void)data;
    GtkStringObject* s = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
    gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(s));
}

static GtkWidget* MakeWindow(void)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Slide Styles");
    gtk_window_set_default_size(GTK_WINDOW(window), 950, 700);
    GtkStringList* names = gtk_string_list_new(NULL);
    char name[64];
    for (int i = 0; i < kDialogStyles; ++i) {
        DialogStyleName(i, name, sizeof name);
        gtk_string_list_append(names, name);
    }
    for (int i = 0; i < kDialogThemes; ++i) {
        DialogThemeName(i, name, sizeof name);
        gtk_string_list_append(names, name);
    }
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(SetupRow), NULL);
    g_signal_connect(factory, "bind", G_CALLBACK(BindRow), NULL);
    GtkWidget* list = gtk_list_view_new(
        GTK_SELECTION_MODEL(gtk_single_selection_new(G_LIST_MODEL(names))), factory);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
    gtk_window_set_child(GTK_WINDOW(window), scroller);
    return window;
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    gtk_init();
    for (int i = 0; i < count; ++i) {
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* window = MakeWindow();
        PresentUntilPainted(window);
        printf("%lld %lld\n", (long long)(GPaintedAt - begin), (long long)(GPaintedAt - begin));
        CloseAfterPaint(window, i == 0);
    }
    return 0;
}
