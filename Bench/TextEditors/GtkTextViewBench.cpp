// The peer of the typing benchmark: GTK 4's GtkTextView with the same 500 paragraphs (every
// third bold, DejaVu Sans 16), one character inserted into the middle of paragraph 250 (on
// screen), the pending layout validated and the view drawn into a render node (the snapshot
// that a frame would rasterise), then the character deleted again like an undo. Needs a
// display (run under Xvfb); without one the row is skipped.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <string>

namespace {

void Drain()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void Draw(GtkWidget* view)
{
    Drain();
    GdkPaintable* paintable = gtk_widget_paintable_new(view);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(view),
                           gtk_widget_get_height(view));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    benchmark::DoNotOptimize(node);
    if (node)
        gsk_render_node_unref(node);
    g_object_unref(paintable);
}

void BM_GtkTextViewTypeOneChar(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display for GTK (run under Xvfb)");
        return;
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* scroller = gtk_scrolled_window_new();
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
    gtk_window_set_child(GTK_WINDOW(window), scroller);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextTag* base = gtk_text_buffer_create_tag(buffer, "base", "family", "DejaVu Sans",
                                                  "size-points", 16.0, nullptr);
    GtkTextTag* bold = gtk_text_buffer_create_tag(buffer, "bold", "weight", PANGO_WEIGHT_BOLD,
                                                  nullptr);
    const char* words[] = {"slide", "show", "quick", "brown", "fox", "jumps", "over", "lazy",
                           "dog", "picture", "music", "fade", "zoom,", "text.", "album"};
    GtkTextIter end;
    for (int p = 0; p < 500; ++p) {
        std::string s;
        for (int w = 0; w < 20; ++w)
            s += std::string(w ? " " : "") + words[(p * 7 + w * 3) % 15];
        s += "\n";
        gtk_text_buffer_get_end_iter(buffer, &end);
        if (p % 3 == 0)
            gtk_text_buffer_insert_with_tags(buffer, &end, s.c_str(), -1, base, bold, nullptr);
        else
            gtk_text_buffer_insert_with_tags(buffer, &end, s.c_str(), -1, base, nullptr);
    }
    gtk_window_present(GTK_WINDOW(window));
    for (int i = 0; i < 200 && !gtk_widget_get_mapped(view); ++i)
        g_main_context_iteration(nullptr, TRUE);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_line_offset(buffer, &at, 250, 10);
    gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(view), &at, 0, TRUE, 0, 0.5);
    Draw(view);
    for (auto _ : state) {
        gtk_text_buffer_get_iter_at_line_offset(buffer, &at, 250, 10);
        gtk_text_buffer_insert(buffer, &at, "x", 1);
        Draw(view);
        GtkTextIter a, b;
        gtk_text_buffer_get_iter_at_line_offset(buffer, &a, 250, 10);
        gtk_text_buffer_get_iter_at_line_offset(buffer, &b, 250, 11);
        gtk_text_buffer_delete(buffer, &a, &b);
    }
    gtk_window_destroy(GTK_WINDOW(window));
    Drain();
}
BENCHMARK(BM_GtkTextViewTypeOneChar)->Unit(benchmark::kMicrosecond);

}  // namespace
