# -*- coding: utf-8 -*-
# The changelog: the committed changelog.yaml and CHANGELOG.rst are what the
# fragments render, and the renderer keeps antsibull-changelog's layout and
# refuses fragments it would refuse.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import importlib.util
import os
import shutil

import pytest

COLLECTION = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
RENDERER = os.path.join(COLLECTION, 'tests', 'changelog', 'render_changelog.py')


def load_renderer():
    found = importlib.util.spec_from_file_location('render_changelog', RENDERER)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


render_changelog = load_renderer()


def test_the_committed_changelog_is_what_the_fragments_render(capsys):
    assert render_changelog.main(['--collection', COLLECTION, '--check']) == 0, capsys.readouterr().out


def make_collection(root, fragments, changes):
    """A small collection: galaxy.yml, one module, the real config.yaml, the
    fragments and changelog.yaml given."""
    os.makedirs(os.path.join(root, 'changelogs', 'fragments'))
    os.makedirs(os.path.join(root, 'plugins', 'modules'))
    shutil.copy(os.path.join(COLLECTION, 'changelogs', 'config.yaml'), os.path.join(root, 'changelogs'))
    with open(os.path.join(root, 'galaxy.yml'), 'w') as handle:
        handle.write('namespace: ns\nname: coll\nversion: 1.1.0\n')
    with open(os.path.join(root, 'plugins', 'modules', 'thing.py'), 'w') as handle:
        handle.write("DOCUMENTATION = r'''\nmodule: thing\nshort_description: Does a thing\n'''\n")
    for name, text in fragments.items():
        with open(os.path.join(root, 'changelogs', 'fragments', name), 'w') as handle:
            handle.write(text)
    with open(os.path.join(root, 'changelogs', 'changelog.yaml'), 'w') as handle:
        handle.write(changes)


FIRST = ('ancestor: null\nreleases:\n  1.0.0:\n    fragments: [first.yml]\n    release_date: \'2026-01-02\'\n'
         '    modules:\n    - {name: thing, namespace: \'\', description: Does a thing}\n')


def test_a_release_rendered_as_antsibull_changelog_lays_it_out(tmp_path):
    root = str(tmp_path / 'coll')
    make_collection(root, {
        'first.yml': 'release_summary: The first one.\n',
        'b.yml': 'bugfixes:\n  - thing - mends the second fault.\nminor_changes:\n  - thing - a new option.\n',
        'a.yml': 'bugfixes:\n  - thing - mends a fault.\ntrivial:\n  - tests only.\n',
    }, FIRST)
    assert render_changelog.main(['--collection', root, '--release', '1.1.0', '--date', '2026-02-03']) == 0
    with open(os.path.join(root, 'CHANGELOG.rst')) as handle:
        assert handle.read() == '\n'.join(rst_lines()) + '\n'
    assert render_changelog.main(['--collection', root, '--check']) == 0
    changes = render_changelog.read_yaml(os.path.join(root, 'changelogs', 'changelog.yaml'))
    release = changes['releases']['1.1.0']
    assert release['fragments'] == ['a.yml', 'b.yml']
    assert release['changes'] == {'bugfixes': ['thing - mends a fault.', 'thing - mends the second fault.'],
                                  'minor_changes': ['thing - a new option.']}


def rst_lines():
    title = 'zbfirmcast.router Release Notes'
    return ['=' * len(title), title, '=' * len(title), '', '.. contents:: Topics', '', '',
            'v1.1.0', '======', '',
            'Minor Changes', '-------------', '', '- thing - a new option.', '',
            'Bugfixes', '--------', '', '- thing - mends a fault.', '- thing - mends the second fault.', '',
            'v1.0.0', '======', '',
            'Release Summary', '---------------', '', 'The first one.', '',
            'New Modules', '-----------', '', '- ns.coll.thing - Does a thing.']


@pytest.mark.parametrize('fragment, why', [
    ('new_features:\n  - a section antsibull-changelog does not know\n', 'unknown section new_features'),
    ('bugfixes: a text, not a list\n', 'bugfixes must be a list of texts'),
    ('bugfixes: []\n', 'bugfixes must be a list of texts'),
    ('release_summary: [a list]\n', 'release_summary must be a text'),
    ('- not a mapping\n', 'not a mapping of sections'),
    ('bugfixes:\n  - thing: a mapping where a text was meant\n', 'bugfixes must be a list of texts'),
    ('bugfixes: [unclosed\n', 'wrong.yml'),
])
def test_wrong_fragments_are_refused(tmp_path, capsys, fragment, why):
    root = str(tmp_path / 'coll')
    make_collection(root, {'first.yml': 'release_summary: The first one.\n', 'wrong.yml': fragment}, FIRST)
    assert render_changelog.main(['--collection', root, '--check']) == 1
    assert why in capsys.readouterr().err


def test_a_changelog_that_differs_from_its_fragments_fails_the_check(tmp_path, capsys):
    root = str(tmp_path / 'coll')
    make_collection(root, {'first.yml': 'release_summary: The first one.\n'}, FIRST)
    assert render_changelog.main(['--collection', root]) == 0
    with open(os.path.join(root, 'changelogs', 'fragments', 'first.yml'), 'w') as handle:
        handle.write('release_summary: The first one, said otherwise.\n')
    assert render_changelog.main(['--collection', root, '--check']) == 1
    out = capsys.readouterr().out
    assert '+The first one, said otherwise.' in out and 'CHANGELOG.rst (rendered)' in out


@pytest.mark.parametrize('changes, why', [
    (FIRST.replace('first.yml', 'gone.yml'), 'names the fragment gone.yml, which is missing'),
    (FIRST.replace('Does a thing}', 'Does something else}'), 'the description of thing is not its short_description'),
    (FIRST.replace('name: thing', 'name: other'), 'no module other'),
])
def test_a_release_must_match_the_collection(tmp_path, capsys, changes, why):
    root = str(tmp_path / 'coll')
    make_collection(root, {'first.yml': 'release_summary: The first one.\n'}, changes)
    assert render_changelog.main(['--collection', root]) == 1
    assert why in capsys.readouterr().err


def test_a_release_needs_new_fragments(tmp_path, capsys):
    root = str(tmp_path / 'coll')
    make_collection(root, {'first.yml': 'release_summary: The first one.\n'}, FIRST)
    assert render_changelog.main(['--collection', root, '--release', '1.0.0']) == 1
    assert 'release 1.0.0 is in changelog.yaml already' in capsys.readouterr().err
    assert render_changelog.main(['--collection', root, '--release', '1.0.1']) == 1
    assert 'no fragment is waiting for a release' in capsys.readouterr().err
