# -*- coding: utf-8 -*-
# The diff of a task: each router's revision and TFTP host before and after.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.zbfirmcast.router.plugins.module_utils.router_diff import task_diff
from ansible_collections.zbfirmcast.router.plugins.module_utils.router_result import (
    CHECK_MODE, UPGRADE, router_entry)

BUILT_IN = '3.02.15'
NONE = {'mode': 'none', 'address': ''}
PC = {'mode': 'address', 'address': '192.0.2.200'}


def state(revision, tftp_host):
    return 'revision: %s\ntftp_host: %s\n' % (revision, tftp_host)


@pytest.mark.parametrize('line, restores, before, after', [
    (dict(plan='upgrade', revision='3.01.07', tftp_host=NONE), False,
     state('3.01.07', 'none'), state(BUILT_IN, 'this-pc')),
    # With verify and restore_tftp_host the upgrade sets the host back.
    (dict(plan='upgrade', revision='3.01.07', tftp_host=PC), True,
     state('3.01.07', '192.0.2.200'), state(BUILT_IN, '192.0.2.200')),
    (dict(plan='skip', revision=BUILT_IN, tftp_host={'mode': 'any', 'address': ''}), False,
     state(BUILT_IN, 'any'), state(BUILT_IN, 'any')),
    (dict(plan='refuse', code=33074, revision=None, tftp_host=None), False,
     state('unknown', 'unknown'), state('unknown', 'unknown')),
    (dict(plan='unreachable', code=33073, result='failed', revision=None, tftp_host=None), False,
     state('unknown', 'unknown'), state('unknown', 'unknown')),
])
def test_check_mode(line, restores, before, after):
    line = dict(dict(address='192.0.2.1', result='ok', code=0, message=''), **line)
    item = router_entry({'address': '192.0.2.1'}, line, CHECK_MODE, BUILT_IN)
    assert task_diff([item], CHECK_MODE, restores) == [
        dict(before_header='192.0.2.1', after_header='192.0.2.1', before=before, after=after)]


@pytest.mark.parametrize('line, before, after', [
    (dict(result='ok', tftp_host_before=NONE, tftp_host_after='this-pc', revision_before='3.01.07'),
     state('3.01.07', 'none'), state(BUILT_IN, 'this-pc')),
    (dict(result='verified', tftp_host_before=PC, tftp_host_after='restored', revision_before='3.01.07',
          revision_after=BUILT_IN), state('3.01.07', '192.0.2.200'), state(BUILT_IN, '192.0.2.200')),
    (dict(result='skipped', tftp_host_before=NONE, tftp_host_after='unchanged', revision_before=BUILT_IN),
     state(BUILT_IN, 'none'), state(BUILT_IN, 'none')),
    (dict(result='failed', code=33297, phase='transfer', tftp_host_before=PC, tftp_host_after='none',
          revision_before='3.01.07'), state('3.01.07', '192.0.2.200'), state('3.01.07', 'none')),
    (dict(result='interrupted', phase='flashing', tftp_host_before=NONE, tftp_host_after='unknown',
          revision_before='3.01.07'), state('3.01.07', 'none'), state('unknown', 'unknown')),
])
def test_upgrade(line, before, after):
    line = dict(dict(address='192.0.2.1', code=0, message='', phase='done', revision_after=None), **line)
    item = router_entry({'address': '192.0.2.1'}, line, UPGRADE, BUILT_IN)
    diff = task_diff([item], UPGRADE, False)[0]
    assert (diff['before'], diff['after']) == (before, after)


def test_one_diff_per_router_in_the_list_s_order():
    items = [router_entry({'address': address}, None, UPGRADE, BUILT_IN) for address in ('192.0.2.2', '192.0.2.1')]
    diff = task_diff(items, UPGRADE, False)
    assert [d['before_header'] for d in diff] == ['192.0.2.2', '192.0.2.1']
    assert diff[0]['before'] == diff[0]['after'] == state('unknown', 'unknown')
