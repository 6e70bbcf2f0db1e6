# The core libraries must stay free of Qt Widgets so that tests and the
# command line can drive them without a window. Each core target registers
# itself here and the check at the end of configuration fails the build when
# one of them (directly or through another of our targets) links Widgets.
set_property(GLOBAL PROPERTY QZM_CORE_TARGETS "")

# A folder without sources yet still yields a target, so that the libraries
# above it link.
function(_qzm_add_library name)
  set(srcs ${ARGN})
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

function(qzm_core_library name)
  _qzm_add_library(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QZM_CORE_TARGETS ${name})
endfunction()

function(qzm_widget_library name)
  _qzm_add_library(${name} ${ARGN})
endfunction()

function(_qzm_collect_links target out)
  set(seen ${${out}})
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    return()
  endif()
  foreach(lib IN LISTS libs)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(TARGET ${lib} AND NOT lib MATCHES "^Qt6::")
      _qzm_collect_links(${lib} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(qzm_check_layering)
  get_property(cores GLOBAL PROPERTY QZM_CORE_TARGETS)
  foreach(core IN LISTS cores)
    set(all "")
    _qzm_collect_links(${core} all)
    foreach(forbidden Qt6::Widgets Qt6::PrintSupport Qt::Widgets QCustomPlotQt6::QCustomPlotQt6)
      if(forbidden IN_LIST all)
        message(FATAL_ERROR "Core library ${core} must not link ${forbidden}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Sources of a library are the files of its folder (not its subfolders), so
# adding a file needs no edit here. main.cpp files belong to executables.
function(qzm_folder_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
