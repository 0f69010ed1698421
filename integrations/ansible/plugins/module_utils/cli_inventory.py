# -*- coding: utf-8 -*-
#
# The inventory of the routers a task ran: the rows of zb-firmcast-cli's own
# inventory (report --inventory FILE.json), which the program makes from the
# report the module read, so that they are the rows, and the columns, that
# `zb-firmcast-cli report` writes for an admin: the revision each router was
# last seen with and when, whether that is the built-in revision, its
# latest result and plan, the images it received, its tries, and whether it
# trusts the managed host as TFTP host.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

# The columns, in the program's order (fleet/inventory.h).
INVENTORY_COLUMNS = ('address', 'site', 'revision', 'revision_seen', 'built_in', 'result', 'ended', 'plan',
                     'images_received', 'tries', 'trusts_this_pc')


def inventory_rows(data):
    """The rows of the program's JSON inventory, each with exactly its
    columns (a column it lacks: None); what is no row (no object with an
    address) is passed over. None for no inventory at all."""
    if isinstance(data, bytes):
        data = data.decode('utf-8', 'replace')
    try:
        rows = json.loads(data)
    except (TypeError, ValueError):
        return None
    if not isinstance(rows, list):
        return None
    return [dict((column, row.get(column)) for column in INVENTORY_COLUMNS)
            for row in rows if isinstance(row, dict) and isinstance(row.get('address'), str)]


def task_inventory(entries, rows):
    """The rows of the task's routers, in the order of its list; a router
    the program wrote no line for has none."""
    by_address = dict((row['address'], row) for row in rows or [])
    return [by_address[entry['address']] for entry in entries if entry['address'] in by_address]
