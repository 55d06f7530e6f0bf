# Read after project(): an install step that fails, before CPack's own packing begins.
install(CODE [[message(FATAL_ERROR "This install step fails.")]])
