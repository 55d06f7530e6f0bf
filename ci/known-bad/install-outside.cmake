# Read after project(): a file installed outside the install prefix, which the archive would miss.
install(FILES LICENSE DESTINATION ${PROJECT_BINARY_DIR}/outside)
