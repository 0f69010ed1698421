# -*- coding: utf-8 -*-
#
# Reading zb-firmcast-cli's report (--report): JSON Lines, one object a
# router, written whole as each router's run ends.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json


def report_lines(data):
    """The JSON objects of a report, one a line, in order. A line that is no
    JSON object (there should be none) is passed over."""
    if isinstance(data, bytes):
        data = data.decode('utf-8', 'replace')
    lines = []
    for text in data.splitlines():
        try:
            line = json.loads(text)
        except ValueError:
            continue
        if isinstance(line, dict):
            lines.append(line)
    return lines


def read_report_file(path):
    """The report's lines from its file; none when the program wrote none."""
    try:
        with open(path, 'rb') as handle:
            return report_lines(handle.read())
    except (IOError, OSError):
        return []


def last_line_of_each(lines):
    """Each router's last line, by address (an earlier one may be a try that
    was repeated)."""
    last = {}
    for line in lines:
        if isinstance(line.get('address'), str):
            last[line['address']] = line
    return last


def line_code(line):
    """The line's error code, or None when it has none."""
    code = line.get('code')
    return code if isinstance(code, int) and not isinstance(code, bool) else None


def error_text(code, message):
    """The program's own form of an error: "error 33074 (0x8132): <text>"."""
    return 'error %d (0x%X): %s' % (code, code, message)
