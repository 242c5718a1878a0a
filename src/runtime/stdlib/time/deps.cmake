# The calendar library's zone layer, built by Debian against the system's
# zone database. Its target carries USE_OS_TZDB=1, which every file that
# includes date/tz.h must see, so it is linked publicly.
find_package(date REQUIRED CONFIG)
target_link_libraries(tevo_runtime PUBLIC date::date-tz)
