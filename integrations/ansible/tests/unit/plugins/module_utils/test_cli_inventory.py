# -*- coding: utf-8 -*-
# The inventory's rows: the program's JSON read back with exactly its
# columns, and the rows of the task's routers in the order of its list.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_inventory import (
    INVENTORY_COLUMNS, inventory_rows, task_inventory)

ROW = {'address': '192.0.2.1', 'site': 'osaka', 'revision': '3.02.15', 'revision_seen': '2026-12-15T13:45:38.020Z',
       'built_in': True, 'result': 'verified', 'ended': '2026-12-15T13:45:38.020Z', 'plan': None,
       'images_received': 1, 'tries': 1, 'trusts_this_pc': True}


def test_rows_keep_the_program_s_columns_and_nothing_else():
    data = ('[%s, {"address": "192.0.2.2", "result": "failed", "later_column": 1}, ["no row"], {"result": "ok"}]'
            % __import__('json').dumps(ROW)).encode('utf-8')
    rows = inventory_rows(data)
    assert rows[0] == ROW
    assert tuple(rows[1]) == INVENTORY_COLUMNS
    assert rows[1]['result'] == 'failed' and rows[1]['built_in'] is None
    assert len(rows) == 2


def test_no_inventory_is_none_and_an_empty_one_is_empty():
    assert inventory_rows(b'') is None
    assert inventory_rows(b'{"address": "192.0.2.1"}') is None
    assert inventory_rows(b'[\n{"address": "192.0.2.1",') is None
    assert inventory_rows(b'[]\n') == []


def test_the_task_s_routers_in_its_order_without_the_ones_that_have_no_row():
    rows = [dict(ROW, address=address) for address in ('192.0.2.1', '192.0.2.2', '192.0.2.10')]
    entries = [{'address': '192.0.2.10'}, {'address': '192.0.2.3'}, {'address': '192.0.2.1'}]
    assert [row['address'] for row in task_inventory(entries, rows)] == ['192.0.2.10', '192.0.2.1']
    assert task_inventory(entries, None) == []
