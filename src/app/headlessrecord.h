// `varno --record`: spectra recorded into a CSV file without a display, as
// a service on a small board runs it, optionally fed to an MQTT broker.
#pragma once

namespace varno {

// Runs the recording the command line asks for and returns the exit status
// (see recordoptions.h). Needs no display: only a Qt core application,
// made here. SIGINT and SIGTERM end it after the row being written.
int runHeadlessRecording(int argc, char** argv);

}  // namespace varno
