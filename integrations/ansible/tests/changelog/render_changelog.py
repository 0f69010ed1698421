# -*- coding: utf-8 -*-
#
# The collection's changelog as antsibull-changelog keeps it, for a machine
# without antsibull-changelog (Debian 12 has none): the fragments in
# changelogs/fragments/ are the changes; changelogs/changelog.yaml lists each
# release with its date, its fragments and its new modules, and the changes
# refreshed from those fragments (config.yaml: always_refresh: fragments);
# CHANGELOG.rst is rendered from changelog.yaml in antsibull-changelog's
# layout.
#
#   python3 tests/changelog/render_changelog.py [--collection DIR]
#       lints the fragments, refreshes changelog.yaml and writes CHANGELOG.rst
#   ... --release VERSION [--date YYYY-MM-DD]
#       first makes the fragments not yet in any release the new release
#   ... --check
#       writes nothing; fails when a fragment is wrong or when changelog.yaml
#       or CHANGELOG.rst is not what the fragments render

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import argparse
import ast
import datetime
import difflib
import os
import sys

import yaml


class ChangelogError(Exception):
    pass


class NiceDumper(yaml.SafeDumper):
    """changelog_nice_yaml: a list indented under its key, as yamllint's
    default indentation rule wants it."""

    def increase_indent(self, flow=False, indentless=False):
        return super(NiceDumper, self).increase_indent(flow, False)


def read_yaml(path):
    try:
        with open(path, 'rb') as handle:
            return yaml.safe_load(handle)
    except (IOError, OSError, yaml.YAMLError) as error:
        raise ChangelogError('%s: %s' % (path, error))


def read_text(path):
    with open(path, 'rb') as handle:
        return handle.read().decode('utf-8')


def version_key(version):
    """A release's version as numbers, for sorting: 0.8.1 before 0.10.0."""
    try:
        return tuple(int(part) for part in str(version).split('.'))
    except ValueError:
        raise ChangelogError('release %s: the version is not of the form X.Y.Z' % version)


class Changelog(object):
    """The collection's changelogs/ folder and its CHANGELOG.rst."""

    def __init__(self, collection):
        self.collection = collection
        self.folder = os.path.join(collection, 'changelogs')
        self.config = read_yaml(os.path.join(self.folder, 'config.yaml'))
        self.changes_path = os.path.join(self.folder, self.config['changes_file'])
        self.rst_path = os.path.normpath(os.path.join(self.folder, self.config['changelog_filename_template']))
        self.changes = read_yaml(self.changes_path)
        self.fragments = self.read_fragments()
        galaxy = collection_info(collection)
        self.fqcn_prefix = '%s.%s.' % (galaxy['namespace'], galaxy['name'])

    def read_fragments(self):
        folder = os.path.join(self.folder, self.config['notesdir'])
        fragments = {}
        for name in sorted(os.listdir(folder)):
            if name.startswith('.') or not name.endswith(('.yml', '.yaml')):
                continue
            fragment = read_yaml(os.path.join(folder, name))
            self.lint(name, fragment)
            fragments[name] = fragment
        return fragments

    def lint(self, name, fragment):
        """A fragment holds known sections only: the release summary a text,
        every other section a list of texts."""
        if not isinstance(fragment, dict) or not fragment:
            raise ChangelogError('fragment %s: not a mapping of sections' % name)
        known = [section for section, title in self.config['sections']]
        known += [self.config['prelude_section_name'], self.config['trivial_section_name']]
        for section, entries in fragment.items():
            if section not in known:
                raise ChangelogError('fragment %s: unknown section %s' % (name, section))
            if section == self.config['prelude_section_name']:
                if not isinstance(entries, str) or not entries.strip():
                    raise ChangelogError('fragment %s: %s must be a text' % (name, section))
            elif not isinstance(entries, list) or not entries or not all(
                    isinstance(entry, str) and entry.strip() for entry in entries):
                raise ChangelogError('fragment %s: %s must be a list of texts' % (name, section))

    def released_fragments(self):
        return set(name for release in self.changes['releases'].values() for name in release.get('fragments', []))

    def unreleased_fragments(self):
        return sorted(set(self.fragments) - self.released_fragments())

    def release(self, version, date):
        """The fragments not yet in any release become the release VERSION."""
        if str(version) in self.changes['releases']:
            raise ChangelogError('release %s is in %s already' % (version, self.config['changes_file']))
        version_key(version)
        fragments = self.unreleased_fragments()
        if not fragments:
            raise ChangelogError('no fragment is waiting for a release')
        self.changes['releases'][str(version)] = dict(fragments=fragments, release_date=date)

    def refresh(self):
        """Each release's changes, from its fragments: the release summary, and
        every other section's entries sorted, as antsibull-changelog merges
        them; trivial entries are not kept."""
        for version, release in self.changes['releases'].items():
            changes = {}
            for name in release.get('fragments', []):
                if name not in self.fragments:
                    raise ChangelogError('release %s names the fragment %s, which is missing' % (version, name))
                for section, entries in self.fragments[name].items():
                    if section == self.config['trivial_section_name']:
                        continue
                    if section == self.config['prelude_section_name']:
                        if section in changes:
                            raise ChangelogError('release %s has two release summaries' % version)
                        changes[section] = entries.strip()
                    else:
                        changes.setdefault(section, []).extend(entry.strip() for entry in entries)
            for section, entries in changes.items():
                if isinstance(entries, list):
                    entries.sort()
            if changes:
                release['changes'] = changes
            else:
                release.pop('changes', None)
            release['fragments'] = sorted(release.get('fragments', []))

    def check_modules(self):
        """The new modules a release lists are the collection's, each with its
        short description."""
        for version, release in self.changes['releases'].items():
            for module in release.get('modules', []):
                path = os.path.join(self.collection, 'plugins', 'modules', module['name'] + '.py')
                if not os.path.exists(path):
                    raise ChangelogError('release %s: no module %s' % (version, module['name']))
                if module['description'] != short_description(path):
                    raise ChangelogError('release %s: the description of %s is not its short_description'
                                         % (version, module['name']))

    def changes_text(self):
        dumper = NiceDumper if self.config.get('changelog_nice_yaml') else yaml.SafeDumper
        return '---\n' + yaml.dump(self.changes, Dumper=dumper, default_flow_style=False, sort_keys=True,
                                   allow_unicode=True)

    def rst_text(self):
        title = '%s Release Notes' % self.config['title']
        lines = ['=' * len(title), title, '=' * len(title), '', '.. contents:: Topics', '', '']
        releases = self.changes['releases']
        for version in sorted(releases, key=version_key, reverse=True):
            lines += self.release_rst(version, releases[version])
        while lines and lines[-1] == '':
            lines.pop()
        return '\n'.join(lines) + '\n'

    def release_rst(self, version, release):
        heading = 'v%s' % version
        lines = [heading, '=' * len(heading), '']
        changes = release.get('changes', {})
        prelude = self.config['prelude_section_name']
        if prelude in changes:
            lines += section_rst(self.config['prelude_section_title'], [])
            lines += [changes[prelude], '']
        for section, title in self.config['sections']:
            if changes.get(section):
                lines += section_rst(title, ['- ' + entry for entry in changes[section]])
        modules = release.get('modules', [])
        if modules:
            lines += section_rst('New Modules', ['- %s - %s' % (self.module_name(module), self.described(module))
                                                 for module in sorted(modules, key=lambda m: m['name'])])
        return lines

    def module_name(self, module):
        prefix = self.fqcn_prefix if self.config.get('use_fqcn') else ''
        return prefix + (module['namespace'] + '.' if module.get('namespace') else '') + module['name']

    def described(self, module):
        text = module['description']
        if self.config.get('add_plugin_period') and not text.endswith(('.', '!', '?')):
            text += '.'
        return text


def collection_info(collection):
    """Namespace and name: from galaxy.yml in the source tree, from
    MANIFEST.json in an installed collection."""
    galaxy = os.path.join(collection, 'galaxy.yml')
    if os.path.exists(galaxy):
        return read_yaml(galaxy)
    return read_yaml(os.path.join(collection, 'MANIFEST.json'))['collection_info']


def section_rst(title, entries):
    return [title, '-' * len(title), ''] + entries + ([''] if entries else [])


def short_description(module_path):
    """The short_description of a module's DOCUMENTATION."""
    tree = ast.parse(read_text(module_path))
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(getattr(t, 'id', None) == 'DOCUMENTATION' for t in node.targets):
            return yaml.safe_load(ast.literal_eval(node.value))["short_description"]
    raise ChangelogError('%s has no DOCUMENTATION' % module_path)


def differences(path, want):
    have = read_text(path) if os.path.exists(path) else ''
    if have == want:
        return []
    return list(difflib.unified_diff(have.splitlines(True), want.splitlines(True), path + ' (committed)',
                                     path + ' (rendered)'))


def main(argv=None):
    parser = argparse.ArgumentParser(description='Renders the collection\'s changelog from its fragments.')
    parser.add_argument('--collection', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    parser.add_argument('--release', metavar='VERSION')
    parser.add_argument('--date', default=datetime.date.today().isoformat())
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args(argv)
    try:
        changelog = Changelog(os.path.abspath(args.collection))
        if args.release:
            changelog.release(args.release, args.date)
        changelog.refresh()
        changelog.check_modules()
    except ChangelogError as error:
        print('render_changelog: %s' % error, file=sys.stderr)
        return 1
    outputs = ((changelog.changes_path, changelog.changes_text()), (changelog.rst_path, changelog.rst_text()))
    if args.check:
        found = [line for path, text in outputs for line in differences(path, text)]
        sys.stdout.writelines(found)
        for name in changelog.unreleased_fragments():
            print('render_changelog: %s is in no release yet' % name)
        return 1 if found else 0
    for path, text in outputs:
        with open(path, 'wb') as handle:
            handle.write(text.encode('utf-8'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
