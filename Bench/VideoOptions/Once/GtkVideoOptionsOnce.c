/* The peer of the video options benchmark: GTK 4 shows a dialog of the same widgets as our video
 * output options dialog (HD) COUNT times one after the other; for each it prints the
 * microseconds from the call that makes the dialog to the end of its first painted frame, then
 * destroys it. GSK_RENDERER chooses the drawing. The presets are read from "encoder-hd.ini" as
 * ours are (size presets, frame rates, audio and sample rates), so both parse the same file.
 *   kov_gtk_video_options_once COUNT PRESETS_FOLDER
 * The widgets: six labelled drop-downs (size, quality, frame rate, motion blur, format, fit), a
 * hardware check button, a link button, the custom rows built and hidden (width, lock, height,
 * frame rate, mode, quality, bit rate, lossless, motion blur, its two spin buttons, fast
 * decoding, audio bit rate and sample rate), the output entry and its button, the preview
 * button with its seconds, group captions, OK and Cancel. With KOV_ONCE_SCREENSHOT set to a PNG
 * file, the screen under the first dialog is saved there (ImageMagick's import). */
#include "GtkFirstPaint.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    GPtrArray* Presets;
    GPtrArray* Fps;
    GPtrArray* AudRates;
    GPtrArray* SampleRates;
} TPresetLists;

static void AddCommaItems(GPtrArray* to, const char* text, const char* suffix)
{
    if (!text)
        return;
    gchar** parts = g_strsplit(text, ",", -1);
    for (gchar** p = parts; *p; ++p) {
        gchar* t = g_strstrip(*p);
        if (*t)
            g_ptr_array_add(to, g_strconcat(t, suffix, NULL));
    }
    g_strfreev(parts);
}

/* The lists of encoder-hd.ini: each "Sz=" inside an object block of type Preset, and the
 * [main] keys FPS, AudRate and SampleRate. */
static void ReadPresets(const char* folder, TPresetLists* l)
{
    l->Presets = g_ptr_array_new_with_free_func(g_free);
    l->Fps = g_ptr_array_new_with_free_func(g_free);
    l->AudRates = g_ptr_array_new_with_free_func(g_free);
    l->SampleRates = g_ptr_array_new_with_free_func(g_free);
    g_ptr_array_add(l->Presets, g_strdup("Auto (1920x1080)"));
    gchar* path = g_build_filename(folder, "encoder-hd.ini", NULL);
    gchar* text = NULL;
    if (g_file_get_contents(path, &text, NULL, NULL)) {
        gchar** lines = g_strsplit(text, "\n", -1);
        gboolean inPreset = FALSE;
        for (gchar** p = lines; *p; ++p) {
            gchar* line = g_strstrip(*p);
            if (g_str_has_prefix(line, "object ") && g_str_has_suffix(line, ":Preset"))
                inPreset = TRUE;
            else if (strcmp(line, "end") == 0)
                inPreset = FALSE;
            else if (inPreset && g_str_has_prefix(line, "Sz="))
                g_ptr_array_add(l->Presets, g_strdup(line + 3));
            else if (!inPreset && g_str_has_prefix(line, "FPS="))
                AddCommaItems(l->Fps, line + 4, "p");
            else if (!inPreset && g_str_has_prefix(line, "AudRate="))
                AddCommaItems(l->AudRates, line + 8, "");
            else if (!inPreset && g_str_has_prefix(line, "SampleRate="))
                AddCommaItems(l->SampleRates, line + 11, "");
        }
        g_strfreev(lines);
        g_free(text);
    }
    g_free(path);
    g_ptr_array_add(l->Presets, NULL);
    g_ptr_array_add(l->Fps, NULL);
    g_ptr_array_add(l->AudRates, NULL);
    g_ptr_array_add(l->SampleRates, NULL);
}

static GtkWidget* Row(GtkWidget* grid, int row, const char* label, GtkWidget* w)
{
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(label), 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), w, 1, row, 3, 1);
    return w;
}

static GtkWidget* Caption(GtkWidget* grid, int row, const char* text)
{
    GtkWidget* l = gtk_label_new(text);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row, 4, 1);
    return l;
}

static GtkWidget* MakeDialog(const char* folder)
{
    TPresetLists l;
    ReadPresets(folder, &l);
    static const char* const kQuality[] = {"High", "Medium", "Low", NULL};
    static const char* const kBlur[] = {"None", "Light", "Medium", "Strong", NULL};
    static const char* const kFormat[] = {"H.264 (recommended)", "AV1", NULL};
    static const char* const kFit[] = {"Fill the frame", "Show whole", NULL};
    static const char* const kMode[] = {"Quality", "Bit rate", NULL};
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Video in HD");
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 527);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_window_set_child(GTK_WINDOW(window), grid);
    int r = 0;
    Caption(grid, r++, "Preset");
    Row(grid, r++, "Size:", gtk_drop_down_new_from_strings((const char* const*)l.Presets->pdata));
    Row(grid, r++, "Quality:", gtk_drop_down_new_from_strings(kQuality));
    Row(grid, r++, "Frame rate:", gtk_drop_down_new_from_strings((const char* const*)l.Fps->pdata));
    Row(grid, r++, "Motion blur:", gtk_drop_down_new_from_strings(kBlur));
    Row(grid, r++, "Format:", gtk_drop_down_new_from_strings(kFormat));
    Row(grid, r++, "Fit:", gtk_drop_down_new_from_strings(kFit));
    gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new_with_label("Hardware encoding"), 1, r++,
                    3, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_link_button_new_with_label("", "Show custom settings"), 1,
                    r++, 3, 1);
    /* The custom rows: made, hidden as ours are until asked for. */
    GtkWidget* custom = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(custom), 6);
    gtk_grid_set_column_spacing(GTK_GRID(custom), 8);
    int c = 0;
    Caption(custom, c++, "Video");
    gtk_grid_attach(GTK_GRID(custom), gtk_label_new("Width x Height"), 0, c, 1, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_spin_button_new_with_range(16, 8192, 1), 1, c, 1, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_toggle_button_new_with_label("\u2194"), 2, c, 1, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_spin_button_new_with_range(16, 8192, 1), 3, c++, 1, 1);
    Row(custom, c++, "Frame rate:", gtk_drop_down_new_from_strings((const char* const*)l.Fps->pdata));
    Row(custom, c++, "Mode:", gtk_drop_down_new_from_strings(kMode));
    Row(custom, c++, "Quality", gtk_spin_button_new_with_range(0, 100, 1));
    Row(custom, c++, "Bit rate", gtk_entry_new());
    gtk_grid_attach(GTK_GRID(custom), gtk_check_button_new_with_label("Lossless"), 1, c++, 3, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_check_button_new_with_label("Motion blur"), 1, c++, 3, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_label_new("Frames / Fade"), 0, c, 1, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_spin_button_new_with_range(1, 100, 1), 1, c, 1, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_label_new("/"), 2, c, 1, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_spin_button_new_with_range(1, 100, 1), 3, c++, 1, 1);
    gtk_grid_attach(GTK_GRID(custom), gtk_check_button_new_with_label("Fast decoding"), 1, c++, 3,
                    1);
    Caption(custom, c++, "Audio");
    Row(custom, c++, "Bit rate",
        gtk_drop_down_new_from_strings((const char* const*)l.AudRates->pdata));
    Row(custom, c++, "Sample rate",
        gtk_drop_down_new_from_strings((const char* const*)l.SampleRates->pdata));
    gtk_widget_set_visible(custom, FALSE);
    gtk_grid_attach(GTK_GRID(grid), custom, 0, r++, 4, 1);
    Caption(grid, r++, "Output file");
    GtkWidget* output = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(output), "/tmp/Project1.mp4");
    gtk_widget_set_hexpand(output, TRUE);
    gtk_grid_attach(GTK_GRID(grid), output, 0, r, 3, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("..."), 3, r++, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label("Preview"), 0, r, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_spin_button_new_with_range(1, 60, 1), 1, r, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("seconds"), 2, r++, 1, 1);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("OK"));
    gtk_box_append(GTK_BOX(buttons), gtk_button_new_with_label("Cancel"));
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, r, 4, 1);
    g_ptr_array_unref(l.Presets);
    g_ptr_array_unref(l.Fps);
    g_ptr_array_unref(l.AudRates);
    g_ptr_array_unref(l.SampleRates);
    return window;
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    const char* folder = argc > 2 ? argv[2] : ".";
    gtk_init();
    for (int i = 0; i < count; ++i) {
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* dialog = MakeDialog(folder);
        PresentUntilPainted(dialog);
        printf("%lld\n", (long long)(GPaintedAt - begin));
        CloseAfterPaint(dialog, i == 0);
    }
    return 0;
}
