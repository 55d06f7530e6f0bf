# cmake -D PAGE=<page>.in -D OUTPUT=<page> -D PROJECT_VERSION=<version> -D COUNTDOWN_RELEASE_DATE=<date>
#       -P man-render.cmake: the man page filled in as the build fills it in, for another release.
configure_file(${PAGE} ${OUTPUT} @ONLY)
