# The program's version and the texts of its version metadata: the one place
# they are set. The project's version, the metadata the program carries and
# the package's version all come from here.

set(VARNO_FILE_VERSION 0.63.65.174)

# Shown as the first line of the About box, which begins with a blank.
set(VARNO_FILE_DESCRIPTION " Live spectrum display for home-built webcam spectrometers")
set(VARNO_COMPANY_NAME "quandrel")
set(VARNO_LEGAL_COPYRIGHT "Copyright (C) 2026 quandrel")
set(VARNO_PRODUCT_NAME "VARNO")
