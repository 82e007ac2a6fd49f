#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's artwork, drawn from the SVG sources in resources/ (compiled into the program) at the
// device pixel ratio it is shown at, so it stays crisp at any display scale. Interface thread only.

// The pictures of the main window's skin, each drawn for its place in the frame.
enum class SkinPicture {
    Banner,         // 773 x 59, top banner with the caption capsule
    PanelTop,       // 170 x 288, left panel behind the navigation buttons
    PanelPicture,   // 170 x 220, left panel's branded picture
    BorderRight,    // 9 x 467
    BorderBottom,   // 603 x 15
    Minimise,       // 30 x 22
    Close,          // 30 x 22
    NavFiles,       // 135 x 35, navigation button 1 (file list)
    NavPreferences, // 135 x 35, navigation button 2
    NavAbout,       // 135 x 35, navigation button 3 (help and about)
    Marker,         // 15 x 18, page marker
};

// The picture's size in device-independent pixels.
QSize skinPictureSize(SkinPicture picture);

// The picture drawn for `devicePixelRatio`; `hover` gives its hover version, the same picture made
// lighter. Pictures are kept once drawn.
QPixmap skinPixmap(SkinPicture picture, qreal devicePixelRatio, bool hover = false);

// The icon resource `iconId` (128 the program, 148 Add, 149 Stop, 150 Convert, 151 Remove, 152 Down,
// 154 Up), drawn at whatever size and scale it is shown; a null icon for any other id.
QIcon iconResource(int iconId);

inline constexpr int kProgramIcon = 128;
inline constexpr int kAddIcon = 148;
inline constexpr int kRemoveIcon = 151;
inline constexpr int kDownIcon = 152;
inline constexpr int kUpIcon = 154;
