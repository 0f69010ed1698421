# -*- coding: utf-8 -*-
# The routers of a task: plain addresses, the checks of a list, and the
# list as the program reads it.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.zbfirmcast.router.plugins.module_utils.router_list import (
    address_fault, as_entries, list_text, routers_fault, some_without_passwords)


def test_plain_addresses_become_entries():
    routers = ['192.0.2.1', {'address': '192.0.2.2', 'login_password': 'pw2'}, u'192.0.2.3']
    assert as_entries(routers) == [{'address': '192.0.2.1'}, {'address': '192.0.2.2', 'login_password': 'pw2'},
                                   {'address': '192.0.2.3'}]


@pytest.mark.parametrize('routers', [None, 'not a list', {'address': '192.0.2.1'}, [1, None, ['192.0.2.1']]])
def test_anything_else_is_left_to_the_argument_spec(routers):
    assert as_entries(routers) == routers


@pytest.mark.parametrize('address, good', [
    ('192.168.0.1', True), ('0.0.0.0', True), ('255.255.255.255', True),
    ('127.0.1.01', False), ('127.0.1', False), ('127.0.1.256', False), ('router.local', False),
    ('::1', False), ('', False), ('--help', False), ('192.168.0.1 --jobs 3', False), ('192.168.0.1\n', False),
    (None, False), (17, False),
])
def test_addresses(address, good):
    fault = address_fault(address, 'router')
    assert (fault is None) == good
    if not good:
        assert fault.startswith('router must be an IPv4 address in dotted-decimal form')


def entry(address, **own):
    return dict(dict(address=address, login_password=None, admin_password=None, site=None), **own)


@pytest.mark.parametrize('routers, why', [
    ([entry('192.0.2.1'), entry('--help')], 'routers[1].address must be an IPv4 address'),
    ([entry('192.0.2.1'), entry('192.0.2.1')], 'routers[1]: the router 192.0.2.1 is listed twice'),
    ([entry('192.0.2.1', login_password='Pw 9x')], 'login_password must not contain a blank'),
    ([entry('192.0.2.1', login_password='ab\tc')], 'login_password must not contain a blank'),
    ([entry('192.0.2.1', login_password='#ab')], 'login_password must not start with #'),
    ([entry('192.0.2.1', login_password='site=x')], 'login_password must not start with site='),
    ([entry('192.0.2.1', login_password='')], 'login_password must not be empty'),
    ([entry('192.0.2.1', login_password='pw', admin_password='a\x1bb')], 'admin_password must not contain'),
    ([entry('192.0.2.1', admin_password='Qz8kVw')], 'admin_password needs the login_password of the same router'),
    ([entry('192.0.2.1', site='a b')], 'site must not contain a blank'),
    ([entry('192.0.2.1', login_password='behind=x')], 'login_password must not start with behind='),
    ([entry('192.0.2.1'), entry('192.0.2.2', behind='192.0.2.9')],
     'routers[1] (192.0.2.2): behind names 192.0.2.9, which is not in routers'),
    ([entry('192.0.2.1', behind='router1')], 'routers[0] (192.0.2.1): behind must be an IPv4 address'),
    ([entry('192.0.2.1', behind='192.0.2.1')], 'routers[0] (192.0.2.1): behind makes a loop'),
    ([entry('192.0.2.1', behind='192.0.2.3'), entry('192.0.2.2', behind='192.0.2.1'),
      entry('192.0.2.3', behind='192.0.2.2')], 'routers[0] (192.0.2.1): behind makes a loop'),
    ([], 'routers must list at least one router'),
])
def test_lists_refused(routers, why):
    fault = routers_fault(routers)
    assert fault is not None and why in fault
    for router in routers:
        for name in ('login_password', 'admin_password'):
            if router[name]:
                assert router[name] not in fault


def test_a_good_list_and_its_text():
    routers = [entry('192.0.2.1', login_password='lg1', admin_password='ad1'), entry('192.0.2.2'),
               entry('192.0.2.3', login_password='lg3', site='osaka'), entry('192.0.2.4', site='kobe')]
    assert routers_fault(routers) is None
    assert some_without_passwords(routers)
    assert list_text(routers, separate_admin=False) == (
        b'192.0.2.1 lg1 ad1\n192.0.2.2\n192.0.2.3 lg3 site=osaka\n192.0.2.4 site=kobe\n')
    # With --separate-admin a router's own login password is its
    # administrator password too, as it is without.
    assert list_text(routers, separate_admin=True).splitlines()[2] == b'192.0.2.3 lg3 lg3 site=osaka'
    assert not some_without_passwords(routers[:1])


def test_routers_behind_another_are_tagged():
    routers = [entry('192.0.2.1'), entry('192.0.2.2', behind='192.0.2.1', site='osaka'),
               entry('192.0.2.3', login_password='lg3', behind='192.0.2.2')]
    assert routers_fault(routers) is None
    assert list_text(routers, separate_admin=False) == (
        b'192.0.2.1\n192.0.2.2 site=osaka behind=192.0.2.1\n192.0.2.3 lg3 behind=192.0.2.2\n')
