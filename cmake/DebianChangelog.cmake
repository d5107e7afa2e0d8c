# dirpeek_debian_changelog(MARKDOWN OUTPUT MAINTAINER) writes the entries of
# MARKDOWN, a changelog whose entries begin with a heading "## VERSION
# (YYYY-MM-DD)", newest first, to OUTPUT in Debian's changelog format:
#
#   dirpeek (VERSION) unstable; urgency=medium
#
#     the entry's text, indented by two blanks, an item's "- " made "* "
#
#    -- MAINTAINER  Www, DD Mmm YYYY 00:00:00 +0000
#
# What comes before the first entry (the title) is left out, and so is an
# entry "## Unreleased", which no package has shipped.

include(${CMAKE_CURRENT_LIST_DIR}/Dates.cmake)

# The RFC 5322 date of a YYYY-MM-DD day at midnight UTC, its weekday worked
# out from the days since 1970-01-01, a Thursday.
function(_dirpeek_rfc_date day result)
  dirpeek_days_since_epoch(${day} days)
  string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" parts "${day}")
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(mday ${CMAKE_MATCH_3})
  math(EXPR weekday "(${days} + 4) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday)
  math(EXPR month "${month} - 1")
  list(GET months ${month} month)
  if(mday LESS 10)
    set(mday 0${mday})
  endif()
  set(${result} "${weekday}, ${mday} ${month} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

function(dirpeek_debian_changelog markdown output maintainer)
  file(READ ${markdown} text)
  set(changelog "")
  set(date "")
  set(body "")
  set(blank FALSE)
  # One line at a time, as text rather than a list, so that a ';' stays one.
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()

    if(line MATCHES "^## ")
      if(date)
        string(APPEND changelog "${body}\n -- ${maintainer}  ${date}\n\n")
      endif()
      if(line STREQUAL "## Unreleased")
        set(date "")
        continue()
      endif()
      if(NOT line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
        message(FATAL_ERROR "${markdown}: '${line}' is no heading '## VERSION (YYYY-MM-DD)'")
      endif()
      string(APPEND changelog "${PROJECT_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      _dirpeek_rfc_date(${CMAKE_MATCH_2} date)
      set(body "")
      set(blank FALSE)
    elseif(date)
      if(line STREQUAL "")
        # Kept between two lines of text, not before the first or after the last.
        if(NOT body STREQUAL "")
          set(blank TRUE)
        endif()
      else()
        if(blank)
          string(APPEND body "\n")
          set(blank FALSE)
        endif()
        string(REGEX REPLACE "^- " "* " line "${line}")
        string(APPEND body "  ${line}\n")
      endif()
    endif()
  endwhile()
  if(date)
    string(APPEND changelog "${body}\n -- ${maintainer}  ${date}\n")
  endif()
  file(WRITE ${output} "${changelog}")
endfunction()
