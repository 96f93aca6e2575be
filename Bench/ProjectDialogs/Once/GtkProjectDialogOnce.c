/* The peer of the project dialogs benchmark: GTK 4 shows a dialog of the same widgets as one of
 * ours COUNT times one after the other; for each it prints the microseconds from the call that
 * makes the dialog to the end of its first painted frame, then destroys it. GSK_RENDERER
 * chooses the drawing.
 *   kov_gtk_project_dialog_once DIALOG COUNT
 * DIALOG: shadow (a colour button, four rows of a scale and a spin button, a drawing area for
 * the dial, a drop-down of ten items, a menu button whose menu holds 50 presets, a check
 * button), navbar (drop-downs, check and spin buttons of the bar's settings, a list of seven
 * checked buttons, a drawn bar), font (a font button, three toggle buttons, drop-downs, a colour
 * button, spin and check buttons, a preview of two text lines) or dialogs (check buttons, three
 * buttons, a drop-down of three dialogs, an entry) or options (a notebook of seven pages holding
 * about a hundred rows of captions with check buttons, spin buttons, drop-downs and entries, and
 * a list of 20 soundtrack items); each with OK and Cancel. With
 * KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first dialog is saved there
 * (ImageMagick's import) before it goes. */
#include "GtkFirstPaint.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Builds one dialog per round and times it up to its first frame. main picks a Make function by
   name; that function gets a window and an empty grid from NewDialog, fills the grid row by row
   and closes with AddButtons on the row after its last. Grid positions are plain numbers, so a row
   inserted in the middle shifts every number below it, the one passed to AddButtons included. The
   controls have no handlers connected, as the dialogs are only painted. PresentUntilPainted has to
   return before GPaintedAt is read, and CloseAfterPaint ends the round. */
static const char* const kPlaces[] = {"Left",     "Top",         "Right",     "Bottom",
                                      "Center",   "Left-Top",    "Left-Bottom", "Right-Top",
                                      "Right-Bottom", NULL};

/* Paints a ring and a hand from its centre. At the requested 40 by 40 the ring has radius 19
   around (20, 20) and the hand ends at (12, 34), about 16 long, so it stays inside. No source is
   set, so cairo's default black is used. */
static void DrawDial(GtkDrawingArea* area, cairo_t* cr, int w, int h, gpointer data)
{
    (void)area;
    (void)data;
    /* The 1 taken off the radius leaves room for the outer half of cairo's default line width of
       2. 6.2832 is just above two pi, so the ring closes. */
    cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 1, 0, 6.2832);
    cairo_stroke(cr);
    cairo_move_to(cr, w / 2.0, h / 2.0);
    cairo_line_to(cr, w / 2.0 - 8, h / 2.0 + 14);
    cairo_stroke(cr);
}

/* A window titled title holding a grid; AddButtons puts OK and Cancel into its last row. */
static GtkWidget* NewDialog(const char* title, GtkWidget** grid)
{
    /* GTK keeps the reference to a toplevel window, so the caller gets a borrowed pointer that is
       valid until the window is destroyed. */
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), title);
    *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(*grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(*grid), 8);
    /* The window takes over the grid's floating reference here, so callers can go on filling the
       grid through the pointer without owning it. */
    gtk_window_set_child(GTK_WINDOW(window), *grid);
    return window;
}

/* width is the number of columns to span, 3 in every dialog here. The row must be free: a GtkGrid
   does not move or refuse children that share a cell, it draws them over each other. */
static void AddButtons(GtkWidget* grid, int row, int width)
{
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    /* Without this the box would fill the whole row and the two buttons would sit at its left end. */
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("OK"));
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("Cancel"));
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, row, width, 1);
}

/* A row of a caption and a spin button. */
static void AddSpinRow(GtkWidget* grid, int row, const char* label, double min, double max)
{
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(label), 0, row, 1, 1);
    /* The step also sets the decimals shown: 1 gives none, while the 0.1 of the spin buttons made
       elsewhere gives one. Column 2 stays free. */
    gtk_grid_attach(GTK_GRID(grid), gtk_spin_button_new_with_range(min, max, 1), 1, row, 1, 1);
}

/* The list carries no length, so items must end with NULL. The strings are copied into the
   drop-down's model, which is why callers may pass local arrays. The drop-down spans columns 1 and
   2, unlike the spin button of AddSpinRow. */
static void AddDropDownRow(GtkWidget* grid, int row, const char* label,
                           const char* const* items)
{
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(label), 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_drop_down_new_from_strings(items), 1, row, 2, 1);
}

/* Uses three columns: caption, scale or dial, spin button. The controls without a spin button span
   columns 1 and 2 to keep the edges aligned. */
static GtkWidget* MakeShadowDialog(void)
{
    GtkWidget* grid;
    GtkWidget* window = NewDialog("Shadow Dialog", &grid);
    const GdkRGBA colour = {0.12, 0.12, 0.12, 0.59};
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Colour"), 0, 0, 1, 1);
    GtkWidget* cb = gtk_color_button_new_with_rgba(&colour);
    /* The colour's fourth component is an alpha of 0.59, which the button takes into account only
       with this set. */
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(cb), TRUE);
    gtk_grid_attach(GTK_GRID(grid), cb, 1, 0, 2, 1);
    const char* labels[] = {"Opacity", "Angle", "Distance", "Size"};
    /* Row 0 holds the colour, hence r + 1 as the grid row: Opacity (r = 0) goes to row 1 and Size
       (r = 3) to row 4, which leaves row 5 for the drop-down. */
    for (int r = 0; r < 4; ++r) {
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(labels[r]), 0, r + 1, 1, 1);
        /* Only Angle gets the dial, so the four rows hold three scales and one drawing area. */
        if (r == 1) {
            GtkWidget* dial = gtk_drawing_area_new();
            /* A drawing area has no size of its own; without a content width and height it would
               ask for no space. */
            gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(dial), 40);
            gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(dial), 40);
            gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(dial), DrawDial, NULL, NULL);
            gtk_grid_attach(GTK_GRID(grid), dial, 1, r + 1, 1, 1);
        } else {
            /* The scale and the spin button of its row have separate adjustments, so moving one
               leaves the other as it is. */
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
    /* The win. prefix names actions looked up on the window. None are added to it here, so the
       entries are there for their widgets and start nothing. */
    g_menu_append(menu, "Save preset...", "win.save");
    GMenu* presets = g_menu_new();
    for (int i = 0; i < 50; ++i) {
        /* g_menu_append copies the label, so one buffer serves all 50 rounds. The longest, "Preset
           50", takes 10 bytes with its end. */
        char name[32];
        snprintf(name, sizeof name, "Preset %d", i + 1);
        g_menu_append(presets, name, "win.apply");
    }
    /* The NULL label gives a section without a heading, set apart from the save entry above it. */
    g_menu_append_section(menu, NULL, G_MENU_MODEL(presets));
    GtkWidget* mb = gtk_menu_button_new();
    gtk_menu_button_set_label(GTK_MENU_BUTTON(mb), "Presets");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(mb), G_MENU_MODEL(menu));
    /* Menu models are not floating as widgets are: g_menu_new gives the caller a reference of its
       own. The menu and the button hold theirs by now, so dropping these two leaves the models to
       die with the dialog; keeping them would leak a menu per round. */
    g_object_unref(presets);
    g_object_unref(menu);
    gtk_grid_attach(GTK_GRID(grid), mb, 1, 6, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("3D shadow"), 1, 7, 2, 1);
    AddButtons(grid, 8, 3);
    return window;
}

/* The bar's picture: a strip holding five round buttons. */
static void DrawBar(GtkDrawingArea* area, cairo_t* cr, int w, int h, gpointer data)
{
    (void)area;
    (void)data;
    /* The strip is 5 * 36 + 16 = 196 wide and centred. In an area of 360 by 80 it starts at (82,
       20) and ends at x = 278; the circles' centres run from 108 to 252, 26 from either end. */
    const double bw = 5 * 36 + 16, x0 = (w - bw) / 2, y0 = (h - 40) / 2.0;
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.8);
    cairo_rectangle(cr, x0, y0, bw, 40);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    for (int i = 0; i < 5; ++i) {
        /* Each circle is filled before the next is begun, which also clears the path. Otherwise
           cairo_arc would join the circles with straight lines. */
        cairo_arc(cr, x0 + 26 + i * 36, y0 + 20, 13, 0, 6.2832);
        cairo_fill(cr);
    }
}

/* Rows 1 and 4 are attached by hand because a check button stands where AddSpinRow would put a
   caption, and row 1 also has a unit in column 2. */
static GtkWidget* MakeNavBarDialog(void)
{
    GtkWidget* grid;
    GtkWidget* window = NewDialog("Navigation Bar", &grid);
    const char* schemes[] = {"Air style", "Sky style", "Video style", NULL};
    AddDropDownRow(grid, 0, "Style", schemes);
    /* AddDropDownRow returns nothing, so the drop-down is fetched back from its cell, column 1 of
       row 0. Index 1 selects "Sky style". */
    gtk_drop_down_set_selected(GTK_DROP_DOWN(gtk_grid_get_child_at(GTK_GRID(grid), 1, 0)), 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Hide automatically after"),
                    0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_spin_button_new_with_range(1, 9999, 1), 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("seconds"), 2, 1, 1, 1);
    AddSpinRow(grid, 2, "Fade in", 1, 9999);
    AddSpinRow(grid, 3, "Fade out", 0, 9999);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Scale with the video"), 0, 4,
                    1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_spin_button_new_with_range(1, 15, 0.1), 1, 4, 1, 1);
    AddSpinRow(grid, 5, "Offset", -100, 200);
    AddDropDownRow(grid, 6, "Position", kPlaces);
    AddSpinRow(grid, 7, "Hue", -100, 100);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("At the screen's bottom"), 0,
                    8, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Show the background"), 1, 8,
                    2, 1);
    const char* names[] = {"Home", "Backward", "Forward", "Pause", "Print", "Exit", "Help"};
    GtkWidget* list = gtk_list_box_new();
    for (int i = 0; i < 7; ++i) {
        GtkWidget* check = gtk_check_button_new_with_label(names[i]);
        /* The first five, Home to Print, start checked. DrawBar paints its five circles regardless
           of these checks. */
        gtk_check_button_set_active(GTK_CHECK_BUTTON(check), i < 5);
        /* The list box wraps each check button in a row of its own, so no GtkListBoxRow is made
           here. */
        gtk_list_box_append(GTK_LIST_BOX(list), check);
    }
    gtk_grid_attach(GTK_GRID(grid), list, 0, 9, 3, 1);
    GtkWidget* bar = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(bar), 360);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(bar), 80);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(bar), DrawBar, NULL, NULL);
    gtk_grid_attach(GTK_GRID(grid), bar, 0, 10, 3, 1);
    AddButtons(grid, 11, 3);
    return window;
}

/* The comment preview: two sample lines in the comment's colour on white. */
static void DrawSample(GtkDrawingArea* area, cairo_t* cr, int w, int h, gpointer data)
{
    (void)data;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    /* The layout starts from the widget's own font settings. It belongs to this function, which
       runs at every redraw, so the unref at the end is needed each time. */
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(area),
                                                         "The first line of a comment\n"
                                                         "and its second line");
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    /* Pango measures in units of 1/1024 pixel: a width of 340 becomes 348160. With the width set,
       the lines are centred in the whole area; without it, only against the longer line. */
    pango_layout_set_width(layout, w * PANGO_SCALE);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.6);
    /* x is 0 because the layout already spans the area. y is the top of the text, about 63 at a
       height of 190. */
    cairo_move_to(cr, 0, h / 3.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

/* The preview is painted by DrawSample with fixed colours and text, so the font, colour and
   spacing chosen in the rows above do not reach it. */
static GtkWidget* MakeFontDialog(void)
{
    GtkWidget* grid;
    GtkWidget* window = NewDialog("Comment Font", &grid);
    gtk_grid_attach(GTK_GRID(grid), gtk_font_button_new_with_font("Sans 12"), 0, 0, 3, 1);
    GtkWidget* style = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    /* The three toggles are not grouped, so each can be pressed independently of the others. */
    gtk_box_append(GTK_BOX(style), gtk_toggle_button_new_with_label("B"));
    gtk_box_append(GTK_BOX(style), gtk_toggle_button_new_with_label("I"));
    gtk_box_append(GTK_BOX(style), gtk_toggle_button_new_with_label("U"));
    gtk_grid_attach(GTK_GRID(grid), style, 0, 1, 1, 1);
    const char* aligns[] = {"Left", "Center", "Right", NULL};
    gtk_grid_attach(GTK_GRID(grid), gtk_drop_down_new_from_strings(aligns), 1, 1, 2, 1);
    const GdkRGBA white = {1, 1, 1, 1};
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Colour"), 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_color_button_new_with_rgba(&white), 1, 2, 1, 1);
    AddSpinRow(grid, 3, "Line spacing", -100, 200);
    AddSpinRow(grid, 4, "Size", 1.5, 25);
    AddSpinRow(grid, 5, "Offset", 0, 50);
    AddDropDownRow(grid, 6, "Position", kPlaces);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Shadow"), 0, 7, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("Shadow..."), 1, 7, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Apply to all slides"), 0, 8,
                    3, 1);
    GtkWidget* preview = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(preview), 340);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(preview), 190);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(preview), DrawSample, NULL, NULL);
    gtk_grid_attach(GTK_GRID(grid), preview, 0, 9, 3, 1);
    AddButtons(grid, 10, 3);
    return window;
}

static GtkWidget* MakeDialogsDialog(void)
{
    GtkWidget* grid;
    GtkWidget* window = NewDialog("Custom Dialogs", &grid);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Help"), 0, 0, 3, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Show help with F1"), 0, 1, 3,
                    1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Custom dialogs"), 0, 2, 3, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("Add"), 0, 3, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("Editor"), 1, 3, 1, 1);
    /* GTK takes labels as UTF-8, so this escape relies on the compiler's execution character set
       being UTF-8. */
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("\u2715"), 2, 3, 1, 1);
    const char* dialogs[] = {"Dialog 1", "Dialog 2", "Dialog 3", NULL};
    gtk_grid_attach(GTK_GRID(grid), gtk_drop_down_new_from_strings(dialogs), 0, 4, 3, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Name"), 0, 5, 1, 1);
    GtkWidget* name = gtk_entry_new();
    /* A GtkEntry's text is set through the GtkEditable interface in GTK 4. The name matches the
       first item of the drop-down, which is the one selected at the start. */
    gtk_editable_set_text(GTK_EDITABLE(name), "Dialog 1");
    gtk_grid_attach(GTK_GRID(grid), name, 1, 5, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Pause the show"), 0, 6, 3,
                    1);
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Help dialog"), 0, 7, 3, 1);
    AddButtons(grid, 8, 3);
    return window;
}

/* One page of the options notebook: rows rows cycling through the four row kinds. */
static GtkWidget* OptionsPage(int rows)
{
    static const char* const kChoices[] = {"None", "Small", "Medium", "Large", "Custom", NULL};
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    for (int r = 0; r < rows; ++r) {
        char caption[32];
        snprintf(caption, sizeof caption, "Option %d", r + 1);
        /* The remainder picks the kind: of 22 rows, 6 are check buttons, 6 spin buttons, 5
           drop-downs and 5 entries. */
        switch (r % 4) {
        case 0:
            gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label(caption), 0, r, 2, 1);
            break;
        case 1:
            AddSpinRow(grid, r, caption, 0, 10000);
            break;
        case 2:
            AddDropDownRow(grid, r, caption, kChoices);
            break;
        default: {
            gtk_grid_attach(GTK_GRID(grid), gtk_label_new(caption), 0, r, 1, 1);
            GtkWidget* entry = gtk_entry_new();
            gtk_editable_set_text(GTK_EDITABLE(entry), "Some text");
            gtk_grid_attach(GTK_GRID(grid), entry, 1, r, 2, 1);
        }
        }
    }
    /* Scrolling lets a long page be taller than the window; put in directly, the tallest page
       would set the notebook's least height. */
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), grid);
    gtk_widget_set_vexpand(scrolled, TRUE);
    return scrolled;
}

static GtkWidget* MakeOptionsDialog(void)
{
    /* kTabs and kRows run in parallel, and the loop's limit of 7 is the length of both. A new tab
       needs all three changed. */
    static const char* const kTabs[] = {"Main",   "Music",    "Control", "Transitions",
                                        "Screen", "Defaults", "More"};
    /* The 0 stands at Music, whose page is the song list and never reads its count. The others add
       up to 100 rows. */
    static const int kRows[] = {22, 0, 18, 8, 18, 18, 16};
    GtkWidget* grid;
    GtkWidget* window = NewDialog("Project Options", &grid);
    /* The pages scroll and so ask for little height themselves; the other dialogs have no default
       size and take that of their grid. */
    gtk_window_set_default_size(GTK_WINDOW(window), 700, 560);
    GtkWidget* notebook = gtk_notebook_new();
    gtk_notebook_set_tab_pos(GTK_NOTEBOOK(notebook), GTK_POS_LEFT);
    gtk_widget_set_hexpand(notebook, TRUE);
    gtk_widget_set_vexpand(notebook, TRUE);
    /* Every page is built before the window is shown, so the measured time covers the widgets of
       all seven although one page is visible. */
    for (int t = 0; t < 7; ++t) {
        GtkWidget* page;
        if (t == 1) {
            GtkWidget* list = gtk_list_box_new();
            for (int i = 0; i < 20; ++i) {
                char caption[48];
                snprintf(caption, sizeof caption, "Song %d.mp3", i + 1);
                GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
                GtkWidget* name = gtk_label_new(caption);
                /* The name takes the spare width and pushes the length to the right edge; the
                   start alignment keeps its text at the left instead of centred in that width. */
                gtk_widget_set_hexpand(name, TRUE);
                gtk_widget_set_halign(name, GTK_ALIGN_START);
                gtk_box_append(GTK_BOX(row), name);
                gtk_box_append(GTK_BOX(row), gtk_label_new("1:00"));
                gtk_list_box_append(GTK_LIST_BOX(list), row);
            }
            page = gtk_scrolled_window_new();
            gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(page), list);
        } else {
            page = OptionsPage(kRows[t]);
        }
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(kTabs[t]));
    }
    gtk_grid_attach(GTK_GRID(grid), notebook, 0, 0, 3, 1);
    AddButtons(grid, 1, 3);
    return window;
}

int main(int argc, char** argv)
{
    const char* which = argc > 1 ? argv[1] : "shadow";
    /* atoi gives 0 for text that is not a number; the loop then does not run and the program ends
       with 0, having printed no times. */
    const int count = argc > 2 ? atoi(argv[2]) : 10;
    GtkWidget* (*make)(void) = NULL;
    if (strcmp(which, "shadow") == 0)
        make = MakeShadowDialog;
    else if (strcmp(which, "navbar") == 0)
        make = MakeNavBarDialog;
    else if (strcmp(which, "font") == 0)
        make = MakeFontDialog;
    else if (strcmp(which, "dialogs") == 0)
        make = MakeDialogsDialog;
    else if (strcmp(which, "options") == 0)
        make = MakeOptionsDialog;
    /* Checked before gtk_init, so a wrong name returns 2 even where no display can be opened. */
    if (!make) {
        fprintf(stderr, "unknown dialog: %s\n", which);
        return 2;
    }
    /* Kept outside the loop, so connecting to the display is in none of the printed times. */
    gtk_init();
    for (int i = 0; i < count; ++i) {
        /* Taken before make, so building the widgets counts as well as showing them. The
           difference below holds only while GPaintedAt is read from this same microsecond clock. */
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* dialog = make();
        PresentUntilPainted(dialog);
        /* Printed before the dialog is closed, so the closing stays out of this round's time. The
           cast matches %lld on platforms where gint64 is a long. */
        printf("%lld\n", (long long)(GPaintedAt - begin));
        /* The flag is true only in the first round, the one whose dialog may be saved as a
           picture. */
        CloseAfterPaint(dialog, i == 0);
    }
    return 0;
}
