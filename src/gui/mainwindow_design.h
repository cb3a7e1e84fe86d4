// Design-time geometry of the main window's controls, shared by their
// construction and by the graph layout that later resizes them. Only the
// main window's own files include this.
#pragma once

namespace varno::mainwindowdesign {

// Client positions of the controls inside their group boxes.
inline constexpr int grafLeft = 12, grafTop = 8;
inline constexpr int fallImgLeft = 52, fallImgTop = 8;
inline constexpr int bevelLeft = 50;
inline constexpr int histlaLeft = 5, histlaTop = 8;
inline constexpr int stripImgLeft = 52, stripImgTop = 8;
// The group boxes inside the window.
inline constexpr int groupLeft = 24, measspgbTop = 16;
inline constexpr int designClientWidth = 760, designClientHeight = 561;

}  // namespace varno::mainwindowdesign
