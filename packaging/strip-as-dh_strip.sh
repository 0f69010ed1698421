#!/bin/sh
# The strip command of the package build (CMAKE_STRIP): strips a program the
# way Debian's dh_strip does, which also drops the compiler's .comment and
# the .note sections that nothing reads at run time.
exec strip --remove-section=.comment --remove-section=.note "$@"
