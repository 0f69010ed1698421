# The collection's table of zb-firmcast-cli's words
# (integrations/ansible/plugins/module_utils/cli_results.py) and the report
# keys its documentation lists, held against the command line's own sources
# and its manual page: a result, plan or exit status the program gains or
# changes fails here until the collection knows it, and so does an option
# the module would pass to a form of the command line that does not take it.
#   python3 -m pytest tests/ansible/cli_table_test.py

import ast
import importlib.util
import os
import re

import pytest
import yaml

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
COLLECTION = os.path.join(SOURCE, 'integrations', 'ansible')

# Where the command line keeps its words: the one table of results and plans
# (each result's name, what it means for a rollout, whether the image went
# to the router), and the exit statuses.
RESULT_TABLE = 'fleet/results.cpp'
EXIT_STATUSES = 'cli/exit_status.h'
MANUAL = 'packaging/man/zb-firmcast-cli.1'
# The inventory's columns, defined once for both its forms.
INVENTORY = 'fleet/inventory.cpp'


def read(relative):
    with open(os.path.join(SOURCE, relative), encoding='utf-8') as handle:
        return handle.read()


def load_module_util(name):
    path = os.path.join(COLLECTION, 'plugins', 'module_utils', name + '.py')
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


cli_results = load_module_util('cli_results')
cli_inventory = load_module_util('cli_inventory')


# How the table's classes of results read in the collection's words.
CLASSES = {'Done': cli_results.DONE, 'Refused': cli_results.REFUSED, 'Failed': cli_results.FAILURE,
           'TimedOut': cli_results.STOPPED, 'Interrupted': cli_results.STOPPED}


def table_results(text):
    """{name: (kind, written)} of the rows {Result::X, "name", ResultClass::Y, written}."""
    rows = re.findall(r'\{Result::\w+,\s*"([a-z][a-z-]*)",\s*ResultClass::(\w+),\s*(true|false)\}', text)
    assert rows, '%s: no rows {Result::X, "name", ResultClass::Y, written}; adapt table_results()' % RESULT_TABLE
    return dict((name, (CLASSES[kind], written == 'true')) for name, kind, written in rows)


def table_plans(text):
    return set(re.findall(r'\{Plan::\w+,\s*"([a-z]+)"\}', text))


def manual_section(name):
    text = read(MANUAL)
    start = text.index('.SH %s\n' % name)
    end = text.find('\n.SH ', start + 1)
    return text[start:end]


def manual_entry(section, tag):
    """The text of the entry .TP / .B tag in a section of the manual page."""
    match = re.search(r'\.TP\n\.B %s\n(.*?)(?=\n\.TP\n|\Z)' % re.escape(tag), section, re.S)
    assert match, 'no entry %s in the manual page' % tag
    return match.group(1)


def test_result_names_kinds_and_images_are_the_program_s():
    table = table_results(read(RESULT_TABLE))
    assert table == dict((name, (kind, written)) for name, kind, written in cli_results.RESULT_TABLE)


def test_result_names_are_those_of_the_manual_page():
    manual = manual_entry(manual_section('REPORT'), 'result')
    assert set(re.findall(r'"""([a-z-]+)"""', manual)) == set(cli_results.RESULTS)


def test_plans_are_the_program_s():
    plans = table_plans(read(RESULT_TABLE))
    assert plans == set(getattr(cli_results, name) for name in dir(cli_results) if name.startswith('PLAN_'))
    assert plans == set(cli_results.PLANS)
    section = manual_section('PLANS')
    assert set(re.findall(r'\.TP\n\.B ([a-z]+)\n', section)) == set(cli_results.PLANS)


def test_exit_statuses_are_the_program_s():
    header = read(EXIT_STATUSES)
    statuses = dict((name, int(value)) for name, value in re.findall(r'inline constexpr int (EXIT_\w+) = (\d+);', header))
    assert statuses == {'EXIT_OK': cli_results.EXIT_OK, 'EXIT_FAILED': cli_results.EXIT_FAILED,
                        'EXIT_USAGE': cli_results.EXIT_USAGE, 'EXIT_INTERRUPTED': cli_results.EXIT_INTERRUPTED}
    assert re.search(r'return (\d+) \+ nSignal;', header).group(1) == str(cli_results.EXIT_SIGNAL_BASE)
    section = manual_section('EXIT STATUS')
    assert re.findall(r'\.TP\n\.B (\d+)\n', section) == ['0', '1', '2']
    assert '.B %d + the signal' % cli_results.EXIT_SIGNAL_BASE in section
    assert '%d by Ctrl-C' % cli_results.EXIT_INTERRUPTED in section


def documented_report_keys():
    """The keys under routers[].report in the module's RETURN."""
    with open(os.path.join(COLLECTION, 'plugins', 'modules', 'zb_firmcast.py'), encoding='utf-8') as handle:
        tree = ast.parse(handle.read())
    text = next(ast.literal_eval(node.value) for node in tree.body
                if isinstance(node, ast.Assign) and any(getattr(t, 'id', None) == 'RETURN' for t in node.targets))
    returned = yaml.safe_load(text)
    return returned, set(returned['routers']['contains']['report']['contains'])


def test_every_report_key_of_the_manual_page_is_documented():
    section = manual_section('REPORT')
    keys = set(re.findall(r'\.TP\n\.B ([a-z_]+)\n', section))
    for pair in re.findall(r'\.TP\n\.BR ([a-z_]+) ", " ([a-z_]+)\n', section):
        keys.update(pair)
    assert 'revision_after' in keys and 'rtt_ms' in keys
    returned, documented = documented_report_keys()
    assert documented == keys
    assert set(returned['report']['contains']) == keys


def manual_synopsis_forms():
    """{(command, form): the options its SYNOPSIS names}, form 'router' or
    'routers': the forms of the program's one option table, which the
    program's own test holds the synopsis against."""
    text = read(MANUAL).replace('\\-', '-')
    synopsis = text[text.index('.SH SYNOPSIS\n'):text.index('.SH DESCRIPTION\n')]
    forms = {}
    for block in synopsis.split('\n.br\n'):
        head = re.search(r'^\.B zb-firmcast-cli (check|upgrade)( --routers)?$', block, re.M)
        if head:
            form = 'routers' if head.group(2) else 'router'
            forms[(head.group(1), form)] = set(re.findall(r'--[a-z][a-z-]*', block))
    assert len(forms) == 4, 'the manual page\'s SYNOPSIS has not the four forms of check and upgrade'
    return forms


def test_the_module_passes_an_option_only_where_the_program_takes_it():
    cli_options = load_module_util('cli_options')
    forms = manual_synopsis_forms()
    for option in cli_options.CLI_OPTIONS:
        if option.flag is None:
            continue
        for command in option.commands:
            for form in option.forms:
                assert option.flag in forms[(command, form)], \
                    '%s: the module passes %s to %s with %s, which the program does not take' % (
                        option.name, option.flag, command, form)


def test_the_inventory_s_columns_are_the_program_s_and_documented():
    columns = tuple(re.findall(r'row\["([a-z_]+)"\] =', read(INVENTORY)))
    assert 'address' in columns and 'trusts_this_pc' in columns, '%s: no row["column"] = ...; adapt this test' % INVENTORY
    assert cli_inventory.INVENTORY_COLUMNS == columns
    returned, _ = documented_report_keys()
    assert tuple(returned['inventory']['contains']) == columns
