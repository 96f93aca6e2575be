/* The peer of the transition dialog benchmark: GTK 4 shows a 480 x 600 dialog window with the
 * transition dialog's rows COUNT times one after the other: three group captions; a name
 * entry, a group drop-down, a design time entry with its unit, a store drop-down, a variant
 * type drop-down and a preset button; two spin buttons for the table size; a 5 x 5 grid of
 * image buttons (20 x 20 pictures made once, as ours cuts its icons from one strip); an "Add to
 * preset" link; OK and Cancel. For each it prints the microseconds from the call that makes the
 * window to the end of its first painted frame (twice, as our program prints its first frame
 * and its first frame with the table), then destroys it. GSK_RENDERER chooses the drawing.
 *   kov_gtk_transition_dialog_once COUNT
 * With KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first window is saved there
 * (ImageMagick's import). */
#include "GtkFirstPaint.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kSide = 5, kIcon = 20 };

static GdkTexture* GIcons[16];

/* Sixteen 20 x 20 pictures: a dark bar turned by the icon's number on a light square. */
static void MakeIcons(void)
{
    for (int n = 0; n < 16; ++n) {
        guchar* pixels = g_malloc(kIcon * kIcon * 4);
        for (int y = 0; y < kIcon; ++y)
            for (int x = 0; x < kIcon; ++x) {
                guchar* p = pixels + (y * kIcon + x) * 4;
                const int dx = x - kIcon / 2, dy = y - kIcon / 2;
                const int on = (n % 4 == 0 && abs(dy) < 2) || (n % 4 == 1 && abs(dx) < 2) ||
                               (n % 4 == 2 && abs(dx - dy) < 2) || (n % 4 == 3 && abs(dx + dy) < 2);
                p[0] = p[1] = p[2] = on ? 40 : 235;
                p[3] = 255;
            }
        GBytes* bytes = g_bytes_new_take(pixels, kIcon * kIcon * 4);
        GIcons[n] = gdk_memory_texture_new(kIcon, kIcon, GDK_MEMORY_R8G8B8A8, bytes, kIcon * 4);
        g_bytes_unref(bytes);
    }
}

static void AddRow(GtkGrid* grid, int row, const char* caption, GtkWidget* editor)
{
    GtkWidget* label = gtk_label_new(caption);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_set_margin_start(label, 10);
    gtk_grid_attach(grid, label, 0, row, 1, 1);
    gtk_widget_set_hexpand(editor, TRUE);
    gtk_grid_attach(grid, editor, 1, row, 1, 1);
}

static void AddCaption(GtkGrid* grid, int row, const char* caption)
{
    GtkWidget* label = gtk_label_new(caption);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_add_css_class(label, "dim-label");
    gtk_grid_attach(grid, label, 0, row, 2, 1);
}

static GtkWidget* DropDown(const char* const* items)
{
    return gtk_drop_down_new_from_strings(items);
}

static GtkWidget* MakeWindow(void)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Change transition effect");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 600);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* gridWidget = gtk_grid_new();
    GtkGrid* grid = GTK_GRID(gridWidget);
    gtk_grid_set_row_spacing(grid, 6);
    gtk_grid_set_column_spacing(grid, 12);
    gtk_widget_set_margin_start(gridWidget, 10);
    gtk_widget_set_margin_end(gridWidget, 10);
    gtk_widget_set_margin_top(gridWidget, 10);
    int row = 0;
    AddCaption(grid, row++, "Common options");
    GtkWidget* name = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(name), "Mine");
    AddRow(grid, row++, "Name of new transition", name);
    static const char* const groups[] = {"Custom", NULL};
    AddRow(grid, row++, "Group of new transition", DropDown(groups));
    GtkWidget* timeBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* time = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(time), "2");
    gtk_widget_set_hexpand(time, TRUE);
    gtk_box_append(GTK_BOX(timeBox), time);
    gtk_box_append(GTK_BOX(timeBox), gtk_label_new("s"));
    AddRow(grid, row++, "Design time of the slide", timeBox);
    AddCaption(grid, row++, "Transition store place");
    static const char* const stores[] = {"User transitions", "Project transitions", NULL};
    AddRow(grid, row++, "Place to store new transition", DropDown(stores));
    AddCaption(grid, row++, "Extra settings for the transition");
    static const char* const types[] = {"Single one", "List", "Buttons", NULL};
    GtkWidget* type = DropDown(types);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(type), 2);
    AddRow(grid, row++, "Variants type", type);
    AddRow(grid, row++, "List of presets", gtk_button_new_with_label("Choose preset"));
    GtkWidget* sizeBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* cols = gtk_spin_button_new_with_range(1, 5, 1);
    GtkWidget* rows = gtk_spin_button_new_with_range(1, 5, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(cols), 5);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(rows), 5);
    gtk_box_append(GTK_BOX(sizeBox), cols);
    gtk_box_append(GTK_BOX(sizeBox), gtk_label_new("x"));
    gtk_box_append(GTK_BOX(sizeBox), rows);
    AddRow(grid, row++, "Table Size", sizeBox);
    GtkWidget* cells = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(cells), 3);
    gtk_grid_set_column_spacing(GTK_GRID(cells), 3);
    for (int i = 0; i < kSide * kSide; ++i) {
        GtkWidget* button = gtk_toggle_button_new();
        gtk_button_set_child(GTK_BUTTON(button),
                             gtk_image_new_from_paintable(GDK_PAINTABLE(GIcons[i % 16])));
        gtk_grid_attach(GTK_GRID(cells), button, i % kSide, i / kSide, 1, 1);
    }
    gtk_widget_set_halign(cells, GTK_ALIGN_START);
    gtk_grid_attach(grid, cells, 1, row++, 1, 1);
    GtkWidget* add = gtk_link_button_new_with_label("", "Add to preset");
    gtk_widget_set_halign(add, GTK_ALIGN_START);
    gtk_grid_attach(grid, add, 0, row++, 1, 1);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), gridWidget);
    gtk_box_append(GTK_BOX(box), scroller);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_widget_set_margin_end(buttons, 10);
    gtk_widget_set_margin_bottom(buttons, 10);
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("OK"));
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("Cancel"));
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(GTK_WINDOW(window), box);
    return window;
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    gtk_init();
    MakeIcons();
    for (int i = 0; i < count; ++i) {
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* window = MakeWindow();
        PresentUntilPainted(window);
        printf("%lld %lld\n", (long long)(GPaintedAt - begin), (long long)(GPaintedAt - begin));
        CloseAfterPaint(window, i == 0);
    }
    return 0;
}
