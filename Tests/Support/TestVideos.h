#pragma once

#include <QString>

// Short videos made for a test by GStreamer's own tools (gst-launch-1.0 from
// Debian's gstreamer1.0-tools, with the encoders of the plug-in packages),
// so that no sample file of anyone else's is needed. Each tool runs with a
// plug-in list of its own in `scratch`, never the test's: a test that starts
// the media back end from scratch keeps its list unbuilt.
namespace TestVideos {

enum class Kind { h264Mp4, vp8WebM };

// Writes a video of `frames` frames (320 × 240, 30 a second, a moving test
// picture) to `path`; an empty string when made, else why it could not be.
QString make(Kind kind, const QString& path, int frames, const QString& scratch);

// The media back end's plug-in scanner, which builds its plug-in list; empty
// when it cannot be found.
QString pluginScanner();

}  // namespace TestVideos
