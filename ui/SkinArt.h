#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's artwork, drawn from the SVG sources in resources/ (compiled into the program) at the
// device pixel ratio it is shown at, so it stays crisp at any display scale. Interface thread only.

// One picture of the main window's skin: its SVG source and its size in device-independent pixels.
struct SkinPicture {
    const char* resource;
    int width;
    int height;
};

// The skin's pictures, each drawn for its place in the frame. The navigation buttons' pictures are
// named by the main window's pages (MainWindow), each kNavigationButtonWidth by ...Height.
namespace SkinPictures {
inline constexpr SkinPicture Banner{":/skin/banner.svg", 773, 59};       // with the caption capsule
inline constexpr SkinPicture PanelTop{":/skin/panel-top.svg", 170, 288}; // behind the navigation buttons
inline constexpr SkinPicture PanelPicture{":/skin/panel-picture.svg", 170, 220}; // the branded picture
inline constexpr SkinPicture BorderRight{":/skin/border-right.svg", 9, 467};
inline constexpr SkinPicture BorderBottom{":/skin/border-bottom.svg", 603, 15};
inline constexpr SkinPicture Minimise{":/skin/minimise.svg", 30, 22};
inline constexpr SkinPicture Close{":/skin/close.svg", 30, 22};
inline constexpr SkinPicture Marker{":/skin/marker.svg", 15, 18}; // beside the current page's button
inline constexpr int kNavigationButtonWidth = 135;
inline constexpr int kNavigationButtonHeight = 35;
} // namespace SkinPictures

// The picture drawn for `devicePixelRatio`; `hover` gives its hover version, the same picture made
// lighter. Pictures are kept once drawn.
QPixmap skinPixmap(const SkinPicture& picture, qreal devicePixelRatio, bool hover = false);

// The program's icons: its own, and those of the file list page's buttons (Convert shows Stop while a
// run is in progress).
enum class Icon { Program, Add, Remove, Up, Down, Convert, Stop };

// The icon drawn at whatever size and scale it is shown.
QIcon iconResource(Icon icon);
