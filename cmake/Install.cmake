# Installation and the .deb package: programs in bin/, data in share/veltrix/, desktop
# entries, icons, man pages and the systemd user unit. Included last, so that every program
# target exists; a program that is not built yet is simply left out.
include(GNUInstallDirs)

set(VELTRIX_PROGRAMS sendra docktune netsetup upgrader veltrix-sim)
set(VELTRIX_WINDOWED_PROGRAMS sendra netsetup upgrader)
set(VELTRIX_DATA_SUBDIR veltrix)

foreach(program IN LISTS VELTRIX_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Data folders: installed under share/veltrix/, and linked into the build tree at the same
# place relative to bin/, so that platform::dataDirectory() finds them in both.
get_property(data_from_bin GLOBAL PROPERTY VELTRIX_DATA_FROM_BIN)
set(build_data_dir ${CMAKE_BINARY_DIR}/bin/${data_from_bin})
cmake_path(NORMAL_PATH build_data_dir)
file(MAKE_DIRECTORY ${build_data_dir})
foreach(pair "netsetup/templates=templates" "upgrader/sample=sample" "docs/help=help")
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 name)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${source})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${source}/
            DESTINATION ${CMAKE_INSTALL_DATADIR}/${VELTRIX_DATA_SUBDIR}/${name}
            PATTERN ".gitattributes" EXCLUDE PATTERN ".keep" EXCLUDE)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${source} ${build_data_dir}/${name} SYMBOLIC)
  endif()
endforeach()

# Desktop entries and icons of the windowed programs.
foreach(program IN LISTS VELTRIX_WINDOWED_PROGRAMS)
  if(TARGET ${program})
    install(FILES data/applications/${program}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES data/icons/${program}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
endforeach()

# The user unit that keeps a continuous receive running on one port.
if(TARGET sendra)
  set(VELTRIX_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
  configure_file(data/systemd/sendra-receive@.service.in
                 ${CMAKE_BINARY_DIR}/data/sendra-receive@.service @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/data/sendra-receive@.service
          DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
endif()

# Man pages from their scdoc sources, gzipped as Debian installs them.
find_program(SCDOC scdoc)
find_program(GZIP gzip)
if(SCDOC)
  set(man_pages)
  foreach(program IN LISTS VELTRIX_PROGRAMS ITEMS sendra-automation)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.scd)
    if(TARGET ${program} AND EXISTS ${source})
      set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
      if(GZIP)
        add_custom_command(OUTPUT ${page}.gz
          COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
          COMMAND ${SCDOC} < ${source} > ${page}
          COMMAND ${GZIP} -9nf ${page}
          DEPENDS ${source} VERBATIM)
        set(page ${page}.gz)
      else()
        add_custom_command(OUTPUT ${page}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
          COMMAND ${SCDOC} < ${source} > ${page}
          DEPENDS ${source} VERBATIM)
      endif()
      list(APPEND man_pages ${page})
    endif()
  endforeach()
  add_custom_target(man ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: man pages are not built")
endif()

# The package's copyright file and changelog, where Debian looks for them (the package is a
# native one: its version has no Debian revision, so the changelog is changelog.gz).
set(VELTRIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/veltrix-suite)
install(FILES data/debian/copyright DESTINATION ${VELTRIX_DOC_DIR})
if(GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/debian/changelog
            > ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${VELTRIX_DOC_DIR})
endif()

# One .deb with the whole suite.
set(CPACK_PACKAGE_NAME veltrix-suite)
set(CPACK_PACKAGE_VENDOR "Talvern")
set(CPACK_PACKAGE_CONTACT "Talvern <support@talvern.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Service programs for Veltrix terminals in Dockwell cradles")
# Description lines stay within 80 columns, as Debian's policy asks.
set(CPACK_PACKAGE_DESCRIPTION
    "sendra transfers files to and from Veltrix terminals with X-Modem and
Y-Modem; netsetup prepares their radio network configuration; upgrader
leads through a system upgrade; docktune configures the Dockwell cradle;
veltrix-sim emulates a cradle with a terminal.")
# The programs are built for the prefix they will run from (data and log directories).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://talvern.invalid/veltrix")
# veltrix-sim lets lrzsz play the terminal; the programs themselves do not need it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lrzsz")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.2), libqt6gui6 (>= 6.2), libqt6core6 (>= 6.2), libqt6dbus6 (>= 6.2), libstdc++6, libc6")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
