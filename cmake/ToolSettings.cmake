# Build-time tool settings and the environment report. At configure time this looks at
# the build machine for the external tools the runtime can start (ffmpeg, ffprobe,
# zbarimg, blender, povray, python3 with OpenCV) and writes
# ${CMAKE_BINARY_DIR}/generated/orv_tool_settings.h, which runtime/core/tool_settings.cpp
# compiles in. Set ORV_DISABLE_<TOOL>=ON to switch a tool off.

set(ORV_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ORV_GEN_DIR})
set(ORV_NOT_INSTALLED "NOT_INSTALLED")

foreach(tool FFMPEG FFPROBE ZBARIMG BLENDER POVRAY PYTHON)
  option(ORV_DISABLE_${tool} "Switch the ${tool} bridge off" OFF)
  if(ORV_DISABLE_${tool})
    set(ORV_DISABLED_${tool} 1)
  else()
    set(ORV_DISABLED_${tool} 0)
  endif()
endforeach()

# First line of a command's output (version texts), or the not-installed mark.
function(orv_first_line out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc
                  TIMEOUT 20 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 AND text STREQUAL "")
    set(${out_var} "${ORV_NOT_INSTALLED}" PARENT_SCOPE)
    return()
  endif()
  if(text STREQUAL "")
    set(text "${err}")
  endif()
  string(REGEX REPLACE "\n.*" "" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# find_program per tool: path text for the settings and the report.
foreach(pair "FFMPEG;ffmpeg" "FFPROBE;ffprobe" "ZBARIMG;zbarimg" "BLENDER;blender" "POVRAY;povray")
  list(GET pair 0 key)
  list(GET pair 1 exe)
  find_program(ORV_TOOL_${key} NAMES ${exe})
  if(ORV_TOOL_${key})
    set(ORV_PATH_${key} "${ORV_TOOL_${key}}")
    set(ORV_SOURCE_${key} "auto")
  else()
    set(ORV_PATH_${key} "${ORV_NOT_INSTALLED}")
    set(ORV_SOURCE_${key} "none")
  endif()
endforeach()

set(ORV_VERSION_FFMPEG "${ORV_NOT_INSTALLED}")
set(ORV_ENCODERS_FFMPEG "${ORV_NOT_INSTALLED}")
if(ORV_TOOL_FFMPEG)
  orv_first_line(ORV_VERSION_FFMPEG ${ORV_TOOL_FFMPEG} -hide_banner -version)
  execute_process(COMMAND ${ORV_TOOL_FFMPEG} -hide_banner -encoders OUTPUT_VARIABLE enc TIMEOUT 20
                  RESULT_VARIABLE rc ERROR_QUIET)
  set(names "")
  string(REPLACE "\n" ";" enc_lines "${enc}")
  foreach(l IN LISTS enc_lines)
    if(l MATCHES "^ V[^ ]* ([A-Za-z0-9_]+) ")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REPLACE ";" "," ORV_ENCODERS_FFMPEG "${names}")
endif()
set(ORV_VERSION_ZBARIMG "${ORV_NOT_INSTALLED}")
if(ORV_TOOL_ZBARIMG)
  orv_first_line(ORV_VERSION_ZBARIMG ${ORV_TOOL_ZBARIMG} --version)
endif()
set(ORV_VERSION_BLENDER "${ORV_NOT_INSTALLED}")
if(ORV_TOOL_BLENDER)
  orv_first_line(ORV_VERSION_BLENDER ${ORV_TOOL_BLENDER} --version)
endif()
set(ORV_VERSION_POVRAY "${ORV_NOT_INSTALLED}")
if(ORV_TOOL_POVRAY)
  orv_first_line(ORV_VERSION_POVRAY ${ORV_TOOL_POVRAY} --version)
endif()

# Python: the interpreter on PATH, and the one that has OpenCV (Debian's when the first lacks it).
find_program(ORV_PYTHON NAMES python3)
set(ORV_PY_FIELDS version exec prefix base_prefix user_site tk tk_path)
foreach(f IN LISTS ORV_PY_FIELDS)
  set(ORV_PY_${f} "${ORV_NOT_INSTALLED}")
endforeach()
if(ORV_PYTHON)
  execute_process(COMMAND ${ORV_PYTHON} -c
    "import sys,site\nprint(sys.version.split()[0]);print(sys.executable);print(sys.prefix);print(sys.base_prefix);print(site.getusersitepackages())\ntry:\n import tkinter;print(tkinter.TkVersion);print(tkinter.__file__)\nexcept Exception:\n print('${ORV_NOT_INSTALLED}');print('${ORV_NOT_INSTALLED}')"
    OUTPUT_VARIABLE py_out RESULT_VARIABLE rc TIMEOUT 20 ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0)
    string(REPLACE "\n" ";" py_lines "${py_out}")
    set(i 0)
    foreach(f IN LISTS ORV_PY_FIELDS)
      list(LENGTH py_lines n)
      if(i LESS n)
        list(GET py_lines ${i} v)
        set(ORV_PY_${f} "${v}")
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
  endif()
endif()
set(ORV_OPENCV_VERSION "${ORV_NOT_INSTALLED}")
set(ORV_OPENCV_PATH "${ORV_NOT_INSTALLED}")
set(ORV_OPENCV_EXEC "${ORV_NOT_INSTALLED}")
set(ORV_OPENCV_SOURCE "none")
set(ORV_PYTHON_COMMAND "python3")
foreach(py ${ORV_PYTHON} /usr/bin/python3)
  if(EXISTS "${py}" AND ORV_OPENCV_SOURCE STREQUAL "none")
    execute_process(COMMAND ${py} -c "import cv2;print(cv2.__version__);print(cv2.__file__)"
      OUTPUT_VARIABLE cv_out RESULT_VARIABLE rc TIMEOUT 30 ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0)
      string(REPLACE "\n" ";" cv_lines "${cv_out}")
      list(GET cv_lines 0 ORV_OPENCV_VERSION)
      list(GET cv_lines 1 ORV_OPENCV_PATH)
      set(ORV_OPENCV_EXEC "${py}")
      set(ORV_OPENCV_SOURCE "auto")
      set(ORV_PYTHON_COMMAND "${py}")
    endif()
  endif()
endforeach()

cmake_host_system_information(RESULT ORV_MEM_MIB QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR ORV_MEM_BYTES "${ORV_MEM_MIB} * 1048576")
math(EXPR ORV_MEM_GIB_TENTHS "(${ORV_MEM_MIB} * 10 + 512) / 1024")
math(EXPR ORV_MEM_GIB_INT "${ORV_MEM_GIB_TENTHS} / 10")
math(EXPR ORV_MEM_GIB_FRAC "${ORV_MEM_GIB_TENTHS} % 10")
cmake_host_system_information(RESULT ORV_OS_RELEASE QUERY OS_RELEASE)
cmake_host_system_information(RESULT ORV_OS_VERSION QUERY OS_VERSION)
string(TIMESTAMP ORV_BUILD_DATE "%Y-%m-%d %H:%M:%S")

find_program(ORV_PDFTOPPM NAMES pdftoppm)
if(ORV_PDFTOPPM)
  set(ORV_PDF_PATH "${ORV_PDFTOPPM}")
  set(ORV_PDF_SOURCE "auto")
else()
  set(ORV_PDF_PATH "${ORV_NOT_INSTALLED}")
  set(ORV_PDF_SOURCE "none")
endif()

set(ORV_ENV_REPORT "ORVALINDE environment check
date=${ORV_BUILD_DATE}
script=${CMAKE_CURRENT_LIST_FILE}
envsetPath=${ORV_NOT_INSTALLED}
osBuild=${ORV_OS_VERSION}
os=${CMAKE_HOST_SYSTEM_NAME} ${CMAKE_HOST_SYSTEM_PROCESSOR}
platform=${CMAKE_HOST_SYSTEM}-${CMAKE_HOST_SYSTEM_PROCESSOR} ${ORV_OS_RELEASE}
python=${ORV_PY_version}
pythonExec=${ORV_PY_exec}
memory=${ORV_MEM_GIB_INT}.${ORV_MEM_GIB_FRAC} GiB
memoryBytes=${ORV_MEM_BYTES}
pythonPrefix=${ORV_PY_prefix}
pythonBasePrefix=${ORV_PY_base_prefix}
pythonUserSite=${ORV_PY_user_site}
tkinter=${ORV_PY_tk}
tkinterPath=${ORV_PY_tk_path}
opencv=${ORV_OPENCV_VERSION}
opencvPath=${ORV_OPENCV_PATH}
opencvPythonExec=${ORV_OPENCV_EXEC}
opencvSource=${ORV_OPENCV_SOURCE}
ffmpeg=${ORV_VERSION_FFMPEG}
ffmpegPath=${ORV_PATH_FFMPEG}
ffmpegSource=${ORV_SOURCE_FFMPEG}
ffmpegVideoEncoders=${ORV_ENCODERS_FFMPEG}
ffprobePath=${ORV_PATH_FFPROBE}
ffprobeSource=${ORV_SOURCE_FFPROBE}
zbarimg=${ORV_VERSION_ZBARIMG}
zbarimgPath=${ORV_PATH_ZBARIMG}
zbarimgSource=${ORV_SOURCE_ZBARIMG}
blender=${ORV_VERSION_BLENDER}
blenderPath=${ORV_PATH_BLENDER}
blenderSource=${ORV_SOURCE_BLENDER}
povray=${ORV_VERSION_POVRAY}
povrayPath=${ORV_PATH_POVRAY}
povraySource=${ORV_SOURCE_POVRAY}
pdfRenderer=POPPLER
pdfRendererPath=${ORV_PDF_PATH}
pdfRendererSource=${ORV_PDF_SOURCE}
macPdfRenderer=${ORV_NOT_INSTALLED}
macPdfRendererPath=${ORV_NOT_INSTALLED}
macPdfRendererSource=none")

# Tool paths as C string literals, or nullptr when the tool was not found.
foreach(key FFMPEG FFPROBE ZBARIMG BLENDER POVRAY)
  if(ORV_TOOL_${key})
    set(ORV_LIT_${key} "R\"ORVTOOL(${ORV_TOOL_${key}})ORVTOOL\"")
  else()
    set(ORV_LIT_${key} "nullptr")
  endif()
endforeach()

file(CONFIGURE OUTPUT ${ORV_GEN_DIR}/orv_tool_settings.h.tmp CONTENT
"// Generated at configure time by cmake/ToolSettings.cmake; do not edit.
#pragma once
#define ORV_TOOL_SETTINGS_GENERATED 1
#define ORV_TOOL_PATH_FFMPEG @ORV_LIT_FFMPEG@
#define ORV_TOOL_PATH_FFPROBE @ORV_LIT_FFPROBE@
#define ORV_TOOL_PATH_ZBARIMG @ORV_LIT_ZBARIMG@
#define ORV_TOOL_PATH_BLENDER @ORV_LIT_BLENDER@
#define ORV_TOOL_PATH_POVRAY @ORV_LIT_POVRAY@
#define ORV_TOOL_PYTHON_COMMAND R\"ORVTOOL(@ORV_PYTHON_COMMAND@)ORVTOOL\"
#define ORV_TOOL_DISABLED_FFMPEG @ORV_DISABLED_FFMPEG@
#define ORV_TOOL_DISABLED_FFPROBE @ORV_DISABLED_FFPROBE@
#define ORV_TOOL_DISABLED_ZBARIMG @ORV_DISABLED_ZBARIMG@
#define ORV_TOOL_DISABLED_BLENDER @ORV_DISABLED_BLENDER@
#define ORV_TOOL_DISABLED_POVRAY @ORV_DISABLED_POVRAY@
#define ORV_TOOL_DISABLED_PYTHON @ORV_DISABLED_PYTHON@
inline constexpr char kOrvEnvironmentReport[] = R\"ORVENV(@ORV_ENV_REPORT@)ORVENV\";
#define ORV_ENVIRONMENT_REPORT kOrvEnvironmentReport
" @ONLY)
# Only replace the header when it changed, so a re-configure does not rebuild the runtime.
file(COPY_FILE ${ORV_GEN_DIR}/orv_tool_settings.h.tmp ${ORV_GEN_DIR}/orv_tool_settings.h ONLY_IF_DIFFERENT)
