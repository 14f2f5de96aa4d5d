# cmake -DREADME=README.md -DHEADING=Windows -DOUTPUT=out.txt -P readme_section.cmake:
# writes the README's section whose "## " heading starts with HEADING, up
# to the next such heading, as the text the installer carries.
file(READ "${README}" text)
string(FIND "${text}" "\n## ${HEADING}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section '## ${HEADING}'")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${text}" ${start} -1 rest)
string(FIND "${rest}" "\n## " end)
string(SUBSTRING "${rest}" 0 ${end} section)
file(WRITE "${OUTPUT}" "${section}\n")
