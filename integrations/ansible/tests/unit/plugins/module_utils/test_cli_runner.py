# -*- coding: utf-8 -*-
# Running the program: the built-in revision from its --version, the
# passwords' input, and its own complaint. (Its language on hosts of every
# locale is the integration test's.)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_runner import (
    built_in_revision, own_complaint, password_input)


@pytest.mark.parametrize('text, revision', [
    ('Product name:     QUARNE ZB-Series\nFirmware:         QUARNE ZBN30e Rev. 3.02.15\n', '3.02.15'),
    ('zb-firmcast-cli 0.8.0.1\nfirmware QUARNE ZBN30e Rev.3.02.16\n', '3.02.16'),
    ('zb-firmcast-cli 0.8.0.1\n', None),
    ('', None),
    (None, None),
])
def test_built_in_revision(text, revision):
    assert built_in_revision(text) == revision


def test_password_input():
    assert password_input('lg', None) == b'lg\n'
    assert password_input('', 'ad') == b'\nad\n'
    assert password_input(u'\u30d1', None) == u'\u30d1\n'.encode('utf-8')


@pytest.mark.parametrize('stdout, stderr, complaint', [
    ('', "zb-firmcast-cli: unknown option: --canery\nSee zb-firmcast-cli --help.\n",
     'zb-firmcast-cli: unknown option: --canery'),
    ('', 'something else\nlast line\n', 'last line'),
    ('only stdout\n', '', 'only stdout'),
    ('', '', ''),
])
def test_own_complaint(stdout, stderr, complaint):
    assert own_complaint(stdout, stderr) == complaint
