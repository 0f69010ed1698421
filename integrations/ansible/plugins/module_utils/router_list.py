# -*- coding: utf-8 -*-
#
# The routers of a task: plain addresses or entries with their own
# passwords, site and the router they sit behind, checked as zb-firmcast-cli
# takes them, and written as the list of routers it reads (--routers). No
# message here ever shows a password.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import re

from ansible.module_utils.six import string_types

# Four numbers from 0 to 255 without leading zeros, as inet_pton reads them.
_OCTET = r'(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])'
IPV4_DOTTED = re.compile(r'\A%s(?:\.%s){3}\Z' % (_OCTET, _OCTET))
# The blanks that part the words of a line of the list of routers.
LIST_BLANKS = ' \t\n\v\f\r'
SITE_PREFIX = 'site='
BEHIND_PREFIX = 'behind='


def as_entries(routers):
    """The routers option with each plain address (a string, as
    groups['site_a'] gives them) made an entry {'address': ...}. Entries
    and anything else stay as they are, for the module's parameters to judge."""
    if not isinstance(routers, list):
        return routers
    return [dict(address=router) if isinstance(router, string_types) else router for router in routers]


def shown(value):
    """A value as a message shows it: quoted, cut to 64 characters."""
    value = value if len(value) <= 64 else value[:64] + '...'
    return json.dumps(value)


def address_fault(address, what):
    """Why the address is not one zb-firmcast-cli takes (dotted-decimal IPv4
    only), or None."""
    if isinstance(address, string_types) and IPV4_DOTTED.match(address):
        return None
    return '%s must be an IPv4 address in dotted-decimal form, such as 192.168.0.1; got %s' % (
        what, shown(address if isinstance(address, string_types) else repr(address)))


def list_word_fault(value, password=True):
    """Why a word cannot stand in a line of the list of routers, or None: the
    line's words are parted by blanks, "#" starts a comment, and the words
    "site=NAME" and "behind=ADDRESS" are the router's tags."""
    if value == '':
        return 'must not be empty'
    if any(c in LIST_BLANKS or ord(c) < 0x20 or ord(c) == 0x7f for c in value):
        return 'must not contain a blank, a line break or a control character'
    if value.startswith('#'):
        return 'must not start with #'
    for prefix in (SITE_PREFIX, BEHIND_PREFIX):
        if password and value.startswith(prefix):
            return 'must not start with %s' % prefix
    return None


def behind_fault(routers):
    """Why the routers' behind cannot be run, or None: each names a router
    of the list, and no router is behind itself, however far round."""
    front = dict((entry['address'], entry.get('behind')) for entry in routers)
    for index, entry in enumerate(routers):
        behind = entry.get('behind')
        if behind is None:
            continue
        where = 'routers[%d] (%s)' % (index, entry['address'])
        fault = address_fault(behind, '%s: behind' % where)
        if fault:
            return fault
        if behind not in front:
            return '%s: behind names %s, which is not in routers' % (where, behind)
        seen = set([entry['address']])
        while behind is not None:
            if behind in seen:
                return '%s: behind makes a loop of routers behind each other' % where
            seen.add(behind)
            behind = front.get(behind)
    return None


def routers_fault(routers):
    """Why the list of routers cannot be run, or None: every address valid
    and listed once, each router's own passwords and site one word of its
    line each, an administrator password only beside a login password."""
    seen = set()
    for index, entry in enumerate(routers):
        where = 'routers[%d]' % index
        fault = address_fault(entry['address'], '%s.address' % where)
        if fault:
            return fault
        address = entry['address']
        if address in seen:
            return '%s: the router %s is listed twice' % (where, address)
        seen.add(address)
        where = '%s (%s)' % (where, address)
        if entry.get('admin_password') is not None and entry.get('login_password') is None:
            return '%s: admin_password needs the login_password of the same router' % where
        for name in ('login_password', 'admin_password'):
            if entry.get(name) is not None:
                why = list_word_fault(entry[name])
                if why:
                    hint = ' (give an empty login password as the task\'s login_password)' if entry[name] == '' else ''
                    return '%s: %s %s%s' % (where, name, why, hint)
        if entry.get('site') is not None:
            why = list_word_fault(entry['site'], password=False)
            if why:
                return '%s: site %s' % (where, why)
    if not seen:
        return 'routers must list at least one router'
    return behind_fault(routers)


def some_without_passwords(routers):
    """Whether some router takes the task's passwords."""
    return any(entry.get('login_password') is None for entry in routers)


def list_text(routers, separate_admin):
    """The list of routers as zb-firmcast-cli --routers reads it: one router a
    line, its own passwords after its address. With --separate-admin a router
    with its own login password and no administrator password of its own
    uses its login password for both, as it would without."""
    lines = []
    for entry in routers:
        words = [entry['address']]
        if entry.get('login_password') is not None:
            words.append(entry['login_password'])
            if entry.get('admin_password') is not None:
                words.append(entry['admin_password'])
            elif separate_admin:
                words.append(entry['login_password'])
        if entry.get('site') is not None:
            words.append(SITE_PREFIX + entry['site'])
        if entry.get('behind') is not None:
            words.append(BEHIND_PREFIX + entry['behind'])
        lines.append(' '.join(words))
    return ''.join(line + '\n' for line in lines).encode('utf-8')
