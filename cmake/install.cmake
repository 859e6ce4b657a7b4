# What `cmake --install` puts where, the message catalogue, and the packages
# (`cpack -G DEB` on Linux, `cpack -G ZIP` for the Windows build). Included
# from the top CMakeLists.txt after the tool's target is defined.

include(GNUInstallDirs)

set(HARDCLONE_VERSION 1.00)

if(WIN32)
  # The Windows tool speaks Japanese in code page 932 on its own: no
  # catalogue. The zip holds the program, a short text and the license.
  install(TARGETS hardclone RUNTIME DESTINATION . COMPONENT Runtime)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../doc/windows.txt
                 ${CMAKE_BINARY_DIR}/hardclone.txt NEWLINE_STYLE WIN32)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../LICENSE
                 ${CMAKE_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/hardclone.txt ${CMAKE_BINARY_DIR}/LICENSE.txt
          DESTINATION . COMPONENT Runtime)
else()
  install(TARGETS hardclone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  # The man page and the changelog go compressed, as Debian lays them out;
  # gzip -n keeps no name or time inside, so every build packs the same bytes.
  set(HARDCLONE_GZIPPED)
  foreach(doc hardclone.1 changelog)
    set(gz ${CMAKE_BINARY_DIR}/doc/${doc}.gz)
    add_custom_command(
      OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
      COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${CMAKE_CURRENT_LIST_DIR}/../doc/${doc} ${gz}
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../doc/${doc}
      COMMENT "Compressing ${doc}"
      VERBATIM)
    list(APPEND HARDCLONE_GZIPPED ${gz})
  endforeach()
  add_custom_target(hardclone_docs ALL DEPENDS ${HARDCLONE_GZIPPED})
  install(FILES ${CMAKE_BINARY_DIR}/doc/hardclone.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../completion/hardclone.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME hardclone COMPONENT Runtime)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright COMPONENT Runtime)

  # The installed catalogue's folder, for a tool that finds none beside it.
  target_compile_definitions(hardclone_platform PRIVATE
    HARDCLONE_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")

  # One .mo per po/<lang>.po, built into <build>/locale so that the tool in
  # the build tree finds it beside itself, and installed under LOCALEDIR.
  find_program(MSGFMT_EXECUTABLE msgfmt)
  if(NOT MSGFMT_EXECUTABLE)
    message(FATAL_ERROR "msgfmt not found: install gettext (tools/install-deps.sh does)")
  endif()
  file(GLOB HARDCLONE_PO_FILES ${CMAKE_CURRENT_LIST_DIR}/../po/*.po)
  set(HARDCLONE_MO_FILES)
  foreach(po ${HARDCLONE_PO_FILES})
    get_filename_component(lang ${po} NAME_WE)
    set(mo ${CMAKE_BINARY_DIR}/locale/${lang}/LC_MESSAGES/hardclone.mo)
    add_custom_command(
      OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${lang}/LC_MESSAGES
      COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${po}
      DEPENDS ${po}
      COMMENT "Message catalogue ${lang}"
      VERBATIM)
    list(APPEND HARDCLONE_MO_FILES ${mo})
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES
            COMPONENT Runtime)
  endforeach()
  add_custom_target(hardclone_messages ALL DEPENDS ${HARDCLONE_MO_FILES})
  add_dependencies(hardclone hardclone_messages)
endif()

# --- packages ---
set(CPACK_PACKAGE_NAME hardclone)
set(CPACK_PACKAGE_VERSION ${HARDCLONE_VERSION})
set(CPACK_PACKAGE_VENDOR "the hardclone developers")
# Who answers for the package; a distribution sets its own
# (-DHARDCLONE_CONTACT="name <address>").
set(HARDCLONE_CONTACT "the hardclone developers <hardclone-devel@hardclone.invalid>"
    CACHE STRING "Maintainer of the packages: name <address>")
set(CPACK_PACKAGE_CONTACT "${HARDCLONE_CONTACT}")
# The installed program without its symbols; nothing needs a debug package.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "second names for files and folder trees through hard links")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/../LICENSE)
# Only the tool's own files, never those of a test framework built beside it.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};hardclone;Runtime;/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # CPack puts the summary above this as the first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "hardclone gives a file, every file matching a wildcard mask, or a whole\n\
folder tree a second name through hard links, rebuilding the folders and\n\
linking only the files. Re-runs over an unchanged tree change nothing.")
  # The trash (-c) loads GIO when it is used; everything else needs only libc.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-0")
  find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS_EXECUTABLE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
endif()

include(CPack)
