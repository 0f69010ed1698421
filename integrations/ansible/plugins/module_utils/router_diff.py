# -*- coding: utf-8 -*-
#
# Ansible's diff (--diff) of a task: for each router its revision and its
# TFTP host before and after, as the upgrade left them or, in check mode, as
# the upgrade would leave them.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_results import (
    PLAN_REFUSE, PLAN_SKIP, PLAN_UPGRADE, TFTP_HOST_NONE, TFTP_HOST_RESTORED, TFTP_HOST_THIS_PC,
    TFTP_HOST_UNCHANGED)
from ansible_collections.zbfirmcast.router.plugins.module_utils.router_result import UPGRADE

UNKNOWN = 'unknown'


def tftp_host_text(setting):
    """A TFTP host setting of the report ({"mode": ..., "address": ...}) as
    the diff shows it: none, any, or the address allowed."""
    if not isinstance(setting, dict) or not setting.get('mode'):
        return UNKNOWN
    if setting['mode'] == 'address':
        return setting.get('address') or UNKNOWN
    return setting['mode']


def upgrade_tftp_hosts(line):
    """(before, after) of an upgrade's line."""
    before = tftp_host_text(line.get('tftp_host_before'))
    after = line.get('tftp_host_after')
    if after in (TFTP_HOST_UNCHANGED, TFTP_HOST_RESTORED):
        return before, before
    if after in (TFTP_HOST_THIS_PC, TFTP_HOST_NONE):
        return before, after
    return before, UNKNOWN


def check_tftp_hosts(line, restores):
    """(before, after) of a check's line: an upgrade leaves this PC allowed
    (unless it restores the setting after its verify), and leaves a router
    it skips or refuses as it is."""
    before = tftp_host_text(line.get('tftp_host'))
    plan = line.get('plan')
    if plan == PLAN_UPGRADE:
        return before, before if restores else TFTP_HOST_THIS_PC
    if plan in (PLAN_SKIP, PLAN_REFUSE):
        return before, before
    return before, UNKNOWN


def state_text(revision, tftp_host):
    return 'revision: %s\ntftp_host: %s\n' % (revision or UNKNOWN, tftp_host)


def router_diff(item, kind, restores):
    """The diff of one router's entry (router_result.router_entry)."""
    line = item['report']
    if line is None:
        hosts = (UNKNOWN, UNKNOWN)
    elif kind == UPGRADE:
        hosts = upgrade_tftp_hosts(line)
    else:
        hosts = check_tftp_hosts(line, restores)
    return dict(before_header=item['address'], after_header=item['address'],
                before=state_text(item['revision_before'], hosts[0]),
                after=state_text(item['revision_after'], hosts[1]))


def task_diff(items, kind, restores):
    """The task's diff: one for each router, in the order of the list."""
    return [router_diff(item, kind, restores) for item in items]
