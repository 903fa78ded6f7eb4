# Refuses an include that goes against the direction of the layers: core/ uses the standard
# library only; in formats/, what the codecs share (support/) uses core/, the codecs (one file
# each) use support/, and the catalogue (catalog/: registry, detection) uses the codecs; ui/
# uses core/ and formats/, and only ui/qt/ and app/ use
# Qt. Run with -DROOT=<source folder>; stops with an error naming every offending line.
set(rules
    "core|ui/|formats/|app/|api/|kavit/|Q"
    "formats/support|formats/catalog/|formats/[a-z_]+[.]h|ui/|app/|api/|kavit/|Q"
    "formats|formats/catalog/|ui/|app/|api/|kavit/|Q"
    "formats/catalog|ui/|app/|api/|kavit/|Q"
    "api|ui/|app/|Q"
    "python|core/|formats/|ui/|app/|api/|Q"
    "include/kavit|core/|formats/|ui/|app/|api/|Q"
    "ui|app/|Q"
    "ui/qt|app/"
    "resources|core/|formats/|app/|Q")
set(offences "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(POP_FRONT parts folder)
  file(GLOB sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include")
    foreach(line IN LISTS includes)
      foreach(forbidden IN LISTS parts)
        if(forbidden STREQUAL "Q")
          set(pattern "^#include <Q")
        else()
          set(pattern "^#include \"${forbidden}")
        endif()
        if(line MATCHES "${pattern}")
          file(RELATIVE_PATH name "${ROOT}" "${source}")
          string(APPEND offences "\n  ${name}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "An include against the direction of the layers:${offences}")
endif()
