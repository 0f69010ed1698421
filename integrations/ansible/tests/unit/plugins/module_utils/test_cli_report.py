# -*- coding: utf-8 -*-
# Reading the program's report: JSON Lines, each router's last line.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_report import (
    error_text, last_line_of_each, line_code, read_report_file, report_lines)


def test_lines_in_order_and_anything_else_passed_over():
    data = (b'{"address":"192.0.2.1","result":"failed","code":33073,"tries":1}\n'
            b'not json\n'
            b'["a list"]\n'
            b'\n'
            b'{"address":"192.0.2.2","result":"ok","code":0,"message":"\xe8\xbb\xa2\xe9\x80\x81"}\r\n'
            b'{"address":"192.0.2.1","result":"ok","code":0,"tries":2}\n'
            b'{"address":"192.0.2.3","res')  # cut short
    lines = report_lines(data)
    assert [line['address'] for line in lines] == ['192.0.2.1', '192.0.2.2', '192.0.2.1']
    assert lines[1]['message'] == u'\u8ee2\u9001'
    last = last_line_of_each(lines)
    assert sorted(last) == ['192.0.2.1', '192.0.2.2']
    assert last['192.0.2.1']['tries'] == 2


def test_undecodable_bytes_do_not_stop_the_reading():
    lines = report_lines(b'{"address":"192.0.2.1","message":"\xff"}\n')
    assert lines == [{'address': '192.0.2.1', 'message': u'\ufffd'}]


def test_a_line_without_an_address_names_no_router():
    assert last_line_of_each([{'result': 'ok'}, {'address': None, 'result': 'ok'}]) == {}


def test_a_missing_report_file_has_no_lines(tmp_path):
    assert read_report_file(str(tmp_path / 'none.jsonl')) == []
    path = tmp_path / 'report.jsonl'
    path.write_bytes(b'{"address":"192.0.2.1","result":"ok"}\n')
    assert read_report_file(str(path)) == [{'address': '192.0.2.1', 'result': 'ok'}]


def test_codes():
    assert line_code({'code': 33074}) == 33074
    assert line_code({'code': 0}) == 0
    assert line_code({'code': None}) is None
    assert line_code({'code': '33074'}) is None
    assert line_code({'code': True}) is None
    assert line_code({}) is None
    assert error_text(33074, 'Invalid login password.') == 'error 33074 (0x8132): Invalid login password.'
