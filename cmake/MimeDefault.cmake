# Run at install time: makes Tarvex the application a double click on a
# document opens. Holvanta and Grivola read the same documents and declare the
# type as well; without a default the desktop would pick the first of the
# three by name. The default goes into the install prefix's
# share/applications/mimeapps.list (read by the desktop for ~/.local and for
# system prefixes alike); an existing file keeps its other lines, and an
# existing default for the type (the user's own choice) is left alone.
set(_type "application/x-tarvex-xtvd")
set(_line "${_type}=org.orlavik.Tarvex.desktop;")
set(_header "[Default Applications]")
set(_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/mimeapps.list")

if(NOT EXISTS "${_file}")
  file(WRITE "${_file}" "${_header}\n${_line}\n")
  message(STATUS "Installing: ${_file}")
  return()
endif()

file(READ "${_file}" _content)
string(FIND "${_content}" "${_header}" _at)
if(_at EQUAL -1)
  if(NOT _content STREQUAL "" AND NOT _content MATCHES "\n$")
    string(APPEND _content "\n")
  endif()
  string(APPEND _content "${_header}\n${_line}\n")
else()
  string(LENGTH "${_header}" _length)
  math(EXPR _bodyAt "${_at} + ${_length}")
  string(SUBSTRING "${_content}" 0 ${_bodyAt} _before)
  string(SUBSTRING "${_content}" ${_bodyAt} -1 _rest)
  string(FIND "${_rest}" "\n[" _next)
  if(_next EQUAL -1)
    set(_body "${_rest}")
  else()
    string(SUBSTRING "${_rest}" 0 ${_next} _body)
  endif()
  if(_body MATCHES "(^|\n)[ \t]*application/x-tarvex-xtvd[ \t]*=")
    message(STATUS "Up-to-date: ${_file} (a default for ${_type} is set)")
    return()
  endif()
  set(_content "${_before}\n${_line}${_rest}")
  if(NOT _content MATCHES "\n$")
    string(APPEND _content "\n")
  endif()
endif()
file(WRITE "${_file}" "${_content}")
message(STATUS "Updating: ${_file}")
