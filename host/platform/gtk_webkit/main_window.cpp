/*
 * Builds the top-level window from its settings and gives it an icon decoded from PNG bytes in
 * memory. The window is returned empty and not yet shown; the caller adds the content and shows
 * it. A failed icon is reported and does not stop the window from being made.
 */
#include "platform/gtk_webkit/main_window.hpp"

#include <string>

#include "diagnostics.hpp"

namespace keyvane::platform::gtk_webkit {
namespace {

GdkPixbuf* decode_png(std::string_view png, GError** error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", error);
  if (loader == nullptr) {
    return nullptr;
  }
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              error) &&
      gdk_pixbuf_loader_close(loader, error)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it hands out; without this reference the unref below would free
    // it. The caller releases it.
    g_object_ref(pixbuf);
  } else {
    // A loader must be closed before its last reference goes, also after a failed write. No error
    // is passed, since the first failure may already be stored there and a GError must not be
    // overwritten.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

void set_icon(GtkWindow* window, std::string_view icon_png) {
  GError* error = nullptr;
  GdkPixbuf* icon = decode_png(icon_png, &error);
  if (icon == nullptr) {
    // The window works without its icon; say why it has none.
    report_problem(std::string("window icon not set: ") +
                   (error != nullptr ? error->message : "unreadable PNG"));
    g_clear_error(&error);
    return;
  }
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

}  // namespace

GtkWindow* create_main_window(const WindowSettings& settings, std::string_view icon_png) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(settings.title);
  gtk_window_set_title(window, title.c_str());
  // GTK sizes are logical pixels; the display's scale factor gives the physical size.
  gtk_window_set_default_size(window, settings.width, settings.height);
  GdkGeometry limits{};
  limits.min_width = settings.min_width;
  limits.min_height = settings.min_height;
  // The mask makes GTK read the two minimum fields alone; the zeros left in the others set no
  // limit.
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  gtk_window_set_deletable(window, TRUE);
  // Where it opens is the window manager's choice.
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  set_icon(window, icon_png);
  return window;
}

}  // namespace keyvane::platform::gtk_webkit
