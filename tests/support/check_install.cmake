# Installs the build into a fresh prefix and checks that the desktop finds
# everything: both programs, the help, the launcher entry, the file type and
# the icons. Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(wanted
    bin/quillmate
    bin/quillmate-cli
    share/quillmate/help/Quillmate.html
    share/quillmate/help/tips.txt
    share/applications/quillmate.desktop
    share/mime/packages/quillmate.xml
    share/icons/hicolor/scalable/apps/quillmate.svg
    share/icons/hicolor/scalable/mimetypes/application-x-quillmate-database.svg)
  if(NOT EXISTS "${PREFIX}/${wanted}")
    message(FATAL_ERROR "not installed: ${wanted}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/quillmate.desktop" entry)
foreach(line "Exec=quillmate %f" "Icon=quillmate" "MimeType=application/x-quillmate-database;")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks: ${line}")
  endif()
endforeach()
file(READ "${PREFIX}/share/mime/packages/quillmate.xml" mime)
string(FIND "${mime}" "<glob pattern=\"*.qmdb\"/>" at)
if(at LESS 0)
  message(FATAL_ERROR "the file type lacks its pattern")
endif()
file(REMOVE_RECURSE "${PREFIX}")
