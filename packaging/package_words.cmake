# The packages' words are written once, in debian/: the summary, the
# description, the maintainer, the section and the home page in
# debian/control, the copyright in debian/copyright, the versions and what
# each brought in debian/changelog. The CPack packages (the root
# CMakeLists.txt) and the RPM build file (packaging/write-rpm-recipe.cmake) read them here.
#
#   read_package_words(<debian folder>)
#
# sets, in the caller's scope:
#   PACKAGE_SUMMARY        the one-line summary, as Debian writes it (no capital)
#   PACKAGE_RPM_SUMMARY    the same with a capital, as RPM's summaries begin
#   PACKAGE_DESCRIPTION    the long description as plain text, its paragraphs
#                          separated by an empty line
#   PACKAGE_MAINTAINER     "Name <address>"
#   PACKAGE_SECTION        Debian's section
#   PACKAGE_HOMEPAGE       the home page
#   PACKAGE_LICENSE        the licence of the files by its SPDX name ("MIT",
#                          which Debian calls Expat)
#   PACKAGE_VERSION        the newest entry's version, "1.0.0-1"
#   PACKAGE_REVISION       its packaging revision, "1"
#   PACKAGE_RPM_CHANGELOG  every entry, newest first, as an RPM changelog
function(read_package_words debian)
  file(READ ${debian}/control control)
  foreach(field Maintainer Section Homepage)
    if(NOT control MATCHES "\n${field}: ([^\n]*)")
      message(FATAL_ERROR "${debian}/control has no ${field} field")
    endif()
    string(TOUPPER ${field} name)
    set(PACKAGE_${name} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endforeach()
  # The binary package's description: its first line, then the lines that
  # follow it, each indented by one blank; a line of "." is an empty one.
  if(NOT control MATCHES "\nDescription: ([^\n]*)\n(( [^\n]*\n?)*)")
    message(FATAL_ERROR "${debian}/control has no Description field")
  endif()
  set(PACKAGE_SUMMARY "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(SUBSTRING "${CMAKE_MATCH_1}" 0 1 first)
  string(SUBSTRING "${CMAKE_MATCH_1}" 1 -1 others)
  string(TOUPPER "${first}" first)
  set(PACKAGE_RPM_SUMMARY "${first}${others}" PARENT_SCOPE)
  set(description "\n${CMAKE_MATCH_2}")
  string(REPLACE "\n " "\n" description "${description}")
  string(REPLACE "\n.\n" "\n\n" description "${description}")
  string(STRIP "${description}" description)
  set(PACKAGE_DESCRIPTION "${description}" PARENT_SCOPE)

  file(READ ${debian}/copyright copyright)
  if(NOT copyright MATCHES "\nFiles: \\*\n([^\n]+\n)*License: ([^\n]+)")
    message(FATAL_ERROR "${debian}/copyright has no licence for Files: *")
  endif()
  if(CMAKE_MATCH_2 STREQUAL "Expat")
    set(PACKAGE_LICENSE MIT PARENT_SCOPE)
  else()
    set(PACKAGE_LICENSE "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()

  # Each entry of the changelog: a heading with the version, the changes as
  # "  * " items (continued by lines of four blanks), and a closing line with
  # who made it and when. In RPM's changelog the same entry is a heading of
  # when, who and the version, then the items as "- " lines.
  file(READ ${debian}/changelog rest)
  set(rpm_changelog "")
  set(newest "")
  while(rest MATCHES "^[^ \n][^\n]* \\(([^)]+)\\)[^\n]*\n")
    set(version "${CMAKE_MATCH_1}")
    if(newest STREQUAL "")
      set(newest "${version}")
    endif()
    string(FIND "${rest}" "\n -- " closing)
    if(closing EQUAL -1)
      message(FATAL_ERROR "${debian}/changelog: the entry of ${version} has no closing line")
    endif()
    string(SUBSTRING "${rest}" 0 ${closing} changes)
    math(EXPR after "${closing} + 5")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    if(NOT rest MATCHES "^([^\n]*>)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) [^\n]*\n*")
      message(FATAL_ERROR "${debian}/changelog: the entry of ${version} has no author and date")
    endif()
    set(heading "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${version}")
    string(LENGTH "${CMAKE_MATCH_0}" closing_length)
    string(SUBSTRING "${rest}" ${closing_length} -1 rest)
    string(FIND "${changes}" "\n" heading_end)
    string(SUBSTRING "${changes}" ${heading_end} -1 changes)
    string(REGEX REPLACE "\n([ ]*\n)+" "\n" changes "${changes}")
    string(REPLACE "\n  * " "\n- " changes "${changes}")
    string(REPLACE "\n    " "\n  " changes "${changes}")
    string(STRIP "${changes}" changes)
    if(NOT rpm_changelog STREQUAL "")
      string(APPEND rpm_changelog "\n\n")
    endif()
    string(APPEND rpm_changelog "${heading}\n${changes}")
  endwhile()
  if(newest STREQUAL "")
    message(FATAL_ERROR "${debian}/changelog has no entry")
  endif()
  if(NOT newest MATCHES "-([^-]+)$")
    message(FATAL_ERROR "${debian}/changelog: ${newest} has no packaging revision")
  endif()
  set(PACKAGE_REVISION "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(PACKAGE_VERSION "${newest}" PARENT_SCOPE)
  set(PACKAGE_RPM_CHANGELOG "${rpm_changelog}" PARENT_SCOPE)
endfunction()
