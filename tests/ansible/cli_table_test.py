# The collection's table of zb-firmcast-cli's words
# (integrations/ansible/plugins/module_utils/cli_results.py) and the report
# keys its documentation lists, held against the command line's own sources
# and its manual page: a result, plan or exit status the program gains or
# changes fails here until the collection knows it.
#   python3 -m pytest tests/ansible/cli_table_test.py

import ast
import importlib.util
import os
import re

import pytest
import yaml

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
COLLECTION = os.path.join(SOURCE, 'integrations', 'ansible')

# Where the command line keeps its words. RESULT_TABLE names the source file
# that holds its one table of results (each result's name, whether it is
# done, whether it is a failure); None reads them where they are spread
# today (today_results below).
RESULT_TABLE = None
EXIT_STATUSES = 'cli/exit_status.h'
PLANS = 'cli/check_report.h'
MANUAL = 'packaging/man/zb-firmcast-cli.1'


def read(relative):
    with open(os.path.join(SOURCE, relative), encoding='utf-8') as handle:
        return handle.read()


def load_cli_results():
    path = os.path.join(COLLECTION, 'plugins', 'module_utils', 'cli_results.py')
    spec = importlib.util.spec_from_file_location('cli_results', path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


cli_results = load_cli_results()


def literals(text):
    return re.findall(r'"([a-z][a-z-]*)"', text)


def function_body(text, head):
    """The text of the braces that follow head."""
    start = text.index(head)
    start = text.index('{', start)
    depth = 0
    for end in range(start, len(text)):
        depth += {'{': 1, '}': -1}.get(text[end], 0)
        if depth == 0:
            return text[start:end + 1]
    raise AssertionError('no end to %s' % head)


def today_results():
    """(names, done, failures) where the command line has them today: the
    done ones in IsDoneResult, the failures in the fleet's lambda failed,
    and every result the fleet reads a child's line by."""
    done = literals(function_body(read('cli/fleet_report.cpp'), 'bool IsDoneResult('))
    supervisor = read('cli/fleet_supervisor.cpp')
    failures = literals(function_body(supervisor, 'auto failed = [](const std::string& r)'))
    known = re.search(r'\(succeeded\(\*strResult\) \|\| failed\(\*strResult\)([^;]*?)\)\) \{', supervisor)
    assert known, 'the fleet no longer reads the results this way: adapt today_results()'
    return set(done) | set(failures) | set(literals(known.group(1))), set(done), set(failures)


def table_results(text):
    """(names, done, failures) of a table of results: rows {"name", ...} of an
    array whose struct names its members, one of them saying done and one
    failure (bDone, bFailure...), given in order or by designators."""
    for struct in re.finditer(r'struct\s+\w+\s*\{([^{}]*)\};', text):
        members = re.findall(r'(\w+)\s*(?:=[^;]*)?;', struct.group(1))
        done = [m for m in members if 'done' in m.lower()]
        failure = [m for m in members if 'fail' in m.lower()]
        if len(members) >= 2 and done and failure:
            break
    else:
        pytest.fail('%s: no struct of results with a done and a failure member; adapt table_results()' % RESULT_TABLE)
    rows = re.findall(r'\{\s*(?:\.\w+\s*=\s*)?"([a-z][a-z-]*)"\s*,([^{}]*)\}', text)
    assert rows, '%s: no rows {"name", ...}; adapt table_results()' % RESULT_TABLE
    names, done_names, failure_names = set(), set(), set()
    for name, rest in rows:
        values = [value.strip() for value in rest.split(',') if value.strip()]
        given = dict(re.match(r'\.(\w+)\s*=\s*(.*)', value).groups() for value in values if value.startswith('.'))
        if not given:
            given = dict(zip(members[1:], values))
        names.add(name)
        if given.get(done[0]) == 'true':
            done_names.add(name)
        if given.get(failure[0]) == 'true':
            failure_names.add(name)
    return names, done_names, failure_names


def program_results():
    return today_results() if RESULT_TABLE is None else table_results(read(RESULT_TABLE))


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


def test_result_names_done_and_failures_are_the_program_s():
    names, done, failures = program_results()
    assert set(cli_results.RESULTS) == names
    assert set(cli_results.DONE_RESULTS) == done
    assert set(cli_results.FAILURE_RESULTS) == failures


def test_result_names_are_those_of_the_report_s_own_comment_and_the_manual_page():
    report_h = read('cli/run_report.h')
    comment = report_h[report_h.index('struct RunReport {'):report_h.index('std::string strResult;')]
    assert set(literals(comment)) == set(cli_results.RESULTS)
    manual = manual_entry(manual_section('REPORT'), 'result')
    assert set(re.findall(r'"""([a-z-]+)"""', manual)) == set(cli_results.RESULTS)


def test_plans_are_the_program_s():
    plans = dict(re.findall(r'PLAN_(\w+) = "([a-z]+)"', read(PLANS)))
    assert plans == dict((name[len('PLAN_'):], getattr(cli_results, name))
                         for name in dir(cli_results) if name.startswith('PLAN_'))
    assert set(plans.values()) == set(cli_results.PLANS)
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


@pytest.mark.parametrize('form', [
    '{"ok", true, false, true}, {"failed", false, true, false}, {"interrupted", false, false, false},',
    '{.pszName = "ok", .bDone = true, .bFailure = false}, {"failed", .bDone = false, .bFailure = true},'
    ' {"interrupted", .bDone = false, .bFailure = false},',
])
def test_a_table_of_results_is_read_in_either_form(form):
    text = ('struct ResultInfo {\n  const char* pszName;\n  bool bDone;\n  bool bFailure;\n  bool bWritten = false;\n};\n'
            'inline constexpr ResultInfo RESULTS[] = {' + form + '};\n')
    assert table_results(text) == ({'ok', 'failed', 'interrupted'}, {'ok'}, {'failed'})
