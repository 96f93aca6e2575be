/* The peer of the shadow dialog benchmark: GTK 4 shows a dialog of the same widgets (a colour
 * button, four rows of a scale and a spin button, a drawing area for the dial, a drop-down of
 * ten items, a menu button whose menu holds 50 presets, a check button, OK and Cancel) COUNT
 * times one after the other; for each it prints the microseconds from the call that makes the
 * dialog to the end of its first painted frame, then destroys it. GSK_RENDERER chooses the
 * drawing.
 *   kov_gtk_shadow_once COUNT */
#include "GtkFirstPaint.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static void DrawDial(GtkDrawingArea* area, cairo_t* cr, int w, int h, gpointer data)
{
    (void)area;
    (void)data;
    cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 1, 0, 6.2832);
    cairo_stroke(cr);
    cairo_move_to(cr, w / 2.0, h / 2.0);
    cairo_line_to(cr, w / 2.0 - 8, h / 2.0 + 14);
    cairo_stroke(cr);
}

static GtkWidget* MakeDialog(void)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Shadow Dialog");
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    const GdkRGBA colour = {0.12, 0.12, 0.12, 0.59};
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Colour"), 0, 0, 1, 1);
    GtkWidget* cb = gtk_color_button_new_with_rgba(&colour);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(cb), TRUE);
    gtk_grid_attach(GTK_GRID(grid), cb, 1, 0, 2, 1);
    const char* labels[] = {"Opacity", "Angle", "Distance", "Size"};
    for (int r = 0; r < 4; ++r) {
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(labels[r]), 0, r + 1, 1, 1);
        if (r == 1) {
            GtkWidget* dial = gtk_drawing_area_new();
            gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(dial), 40);
            gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(dial), 40);
            gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(dial), DrawDial, NULL, NULL);
            gtk_grid_attach(GTK_GRID(grid), dial, 1, r + 1, 1, 1);
        } else {
            GtkWidget* s = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 0.1);
            gtk_scale_set_draw_value(GTK_SCALE(s), FALSE);
            gtk_widget_set_size_request(s, 90, -1);
            gtk_grid_attach(GTK_GRID(grid), s, 1, r + 1, 1, 1);
        }
        gtk_grid_attach(GTK_GRID(grid), gtk_spin_button_new_with_range(0, 1000, 0.1), 2, r + 1, 1,
                        1);
    }
    const char* spreads[] = {"Linear", "Cone", "Cone - Inverted", "Cove - Deep", "Cove - Shallow",
                             "Gaussian", "Half Round", "Ring", "Ring - Double", "Tooth", NULL};
    gtk_grid_attach(GTK_GRID(grid), gtk_drop_down_new_from_strings(spreads), 1, 5, 2, 1);
    GMenu* menu = g_menu_new();
    g_menu_append(menu, "Save preset...", "win.save");
    GMenu* presets = g_menu_new();
    for (int i = 0; i < 50; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Preset %d", i + 1);
        g_menu_append(presets, name, "win.apply");
    }
    g_menu_append_section(menu, NULL, G_MENU_MODEL(presets));
    GtkWidget* mb = gtk_menu_button_new();
    gtk_menu_button_set_label(GTK_MENU_BUTTON(mb), "Presets");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(mb), G_MENU_MODEL(menu));
    g_object_unref(presets);
    g_object_unref(menu);
    gtk_grid_attach(GTK_GRID(grid), mb, 1, 6, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("3D shadow"), 1, 7, 2, 1);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("OK"));
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("Cancel"));
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, 8, 3, 1);
    gtk_window_set_child(GTK_WINDOW(window), grid);
    return window;
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    gtk_init();
    for (int i = 0; i < count; ++i) {
        GPainted = FALSE;
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* dialog = MakeDialog();
        g_signal_connect(dialog, "map", G_CALLBACK(Mapped), NULL);
        gtk_window_present(GTK_WINDOW(dialog));
        while (!GPainted)
            g_main_context_iteration(NULL, TRUE);
        printf("%lld\n", (long long)(GPaintedAt - begin));
        fflush(stdout);
        gtk_window_destroy(GTK_WINDOW(dialog));
        while (g_main_context_pending(NULL))
            g_main_context_iteration(NULL, FALSE);
    }
    return 0;
}
