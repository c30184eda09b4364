#!/usr/bin/env python3
"""Writes the one-key accessors of the library model's entity classes from the latest model.

    python3 scripts/entity-accessors.py           write model/generated/ afresh
    python3 scripts/entity-accessors.py --check   change nothing; list the files that differ

For every entity of the latest ".mom" of model/resources/Xandorack.momd (the file whose name
has the largest trailing version, digit runs compared by value) it writes
model/generated/KX<Entity>Properties.{h,cpp}: a class between the entity's parent class (or
the store's object class) and the hand-written entity class, with a getter and setter per attribute and
to-one, and the six accessors of a to-many (members, set, add and remove one or several). The
hand-written class derives from it and keeps only its own logic. Keys listed in HAND_WRITTEN get
nothing generated: their accessors do more than read and write the key.

Exit status: 0 when the files are current (after writing), 1 when --check finds a file to
write or to remove, 2 on bad use or an unreadable model.
"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MOMD = os.path.join(ROOT, 'model', 'resources', 'Xandorack.momd')
OUT = os.path.join(ROOT, 'model', 'generated')
SCRIPT = 'scripts/entity-accessors.py'

# Entity classes that override valueForKey for derived keys and read their stored values past it.
STORED_READS = {'FileResource', 'ResourceOwner', 'TimecodeRange', 'UserInfo', 'VideoClip',
                'VideoResource', 'VideoVersion', 'Volume'}

# Root entities whose classes stand on the store's object itself, without the data store's
# uid and creation date of new objects and its initialize() hook.
STORE_OBJECT_ROOTS = {'Archive', 'CameraInfo', 'GeneralCopyOptionsBlob', 'GradeBinInfo',
                      'InputDeviceCopyOptionsBlob', 'ProcessingInfo', 'ProjectInfo', 'SearchableProperty',
                      'SearchablePropertyEnumValue', 'SearchablePropertyKey', 'SearchablePropertySection',
                      'SearchablePropertyTemplate'}

# Keys whose accessors stay in the entity class: undo, observation, announced changes, refreshed
# values, dates that a null date clears, an override of the work-state holder, a C++ keyword.
HAND_WRITTEN = {
    'ActivityJob': {'startDate', 'finishDate', 'stateIdentifier'},
    'ActivityTask': {'startDate', 'finishDate', 'stateIdentifier'},
    'CuePoint': {'name', 'type'},
    'SearchablePropertyKey': {'template'},
    'Tape': {'slotIdentifier'},
    'VideoClip': {'cuePoints'},
    'Volume': {'freeCapacity', 'totalCapacity'},
}

INTEGER_TYPES = {100, 200, 300}
REAL_TYPES = {400, 500, 600}
STRING_TYPE = 700
BOOLEAN_TYPE = 800
DATE_TYPE = 900
BINARY_TYPE = 1000
TRANSFORMABLE_TYPE = 1800


def fail(message):
    print(f'entity-accessors: {message}', file=sys.stderr)
    sys.exit(2)


def version_key(name):
    return [int(part) if part.isdigit() else part for part in re.split(r'(\d+)', name)]


def latest_model_path():
    try:
        moms = [n for n in os.listdir(MOMD) if n.endswith('.mom')]
    except OSError as error:
        fail(f'cannot list {MOMD}: {error.strerror}')
    if not moms:
        fail(f'no model file in {MOMD}')
    return os.path.join(MOMD, max(moms, key=version_key))


def capitalized(name):
    return name[:1].upper() + name[1:]


# Per attribute type: the value type, the getter's conversion of the read QVariant `v`, and the
# setter's parameter and stored value.
def attribute_kind(entity, attribute):
    t = attribute['type']
    if t in INTEGER_TYPES:
        return 'std::optional<qint64>', 'kxOptionalInteger(v)', 'std::optional<qint64> value', 'kxVariantFromOptional(value)'
    if t in REAL_TYPES:
        return 'std::optional<double>', 'kxOptionalReal(v)', 'std::optional<double> value', 'kxVariantFromOptional(value)'
    if t == BOOLEAN_TYPE:
        return 'std::optional<bool>', 'kxOptionalBool(v)', 'std::optional<bool> value', 'kxVariantFromOptional(value)'
    if t == STRING_TYPE:
        return 'QString', 'v.toString()', 'const QString& value', 'value'
    if t == DATE_TYPE:
        return 'QDateTime', 'v.toDateTime()', 'const QDateTime& value', 'value'
    if t == BINARY_TYPE:
        return 'QByteArray', 'v.toByteArray()', 'const QByteArray& value', 'value'
    if t == TRANSFORMABLE_TYPE:
        if attribute.get('valueKind') == 'dictionary':
            return 'QVariantMap', 'v.toMap()', 'const QVariantMap& value', 'value'
        return 'QVariant', 'v', 'const QVariant& value', 'value'
    fail(f'{entity["name"]}.{attribute["name"]}: no accessor for attribute type {t}')


def entity_class(entities, name):
    entity = entities.get(name)
    if entity is None:
        fail(f'unknown entity "{name}"')
    return entity.get('class') or f'KX{name}'


def generate(entities, entity):
    name = entity['name']
    cls = entity_class(entities, name)
    props = cls + 'Properties'
    parent = entity.get('parent')
    if parent:
        base = entity_class(entities, parent)
        base_header = f'model/{base}.h'
    elif name in STORE_OBJECT_ROOTS:
        base = 'KPManagedObject'
        base_header = 'platform/store/KPManagedObject.h'
    else:
        base = 'KDManagedObject'
        base_header = 'datastore/KDManagedObject.h'
    skipped = HAND_WRITTEN.get(name, set())
    read = 'KDManagedObject::valueForKey' if name in STORED_READS else 'valueForKey'

    decls = []
    defs = []
    destinations = set()

    def define(signature, body):
        ret, rest = signature
        defs.append(f'{ret} {props}::{rest}\n{{\n{body}\n}}\n')

    for attribute in entity.get('attributes', []):
        key = attribute['name']
        if key in skipped:
            continue
        value_type, conversion, parameter, stored = attribute_kind(entity, attribute)
        setter = 'set' + capitalized(key)
        decls.append(f'    {value_type} {key}() const;')
        decls.append(f'    void {setter}({parameter});')
        define((value_type, f'{key}() const'),
               f'    const QVariant v = {read}(QStringLiteral("{key}"));\n    return {conversion};')
        define(('void', f'{setter}({parameter})'), f'    setValueForKey({stored}, QStringLiteral("{key}"));')

    for relationship in entity.get('relationships', []):
        key = relationship['name']
        if key in skipped:
            continue
        dest = entity_class(entities, relationship['destination'])
        destinations.add(dest)
        ref = dest + 'Ref'
        cap = capitalized(key)
        literal = f'QStringLiteral("{key}")'
        if not relationship.get('toMany'):
            decls.append(f'    {ref} {key}() const;')
            decls.append(f'    void set{cap}(const {ref}& value);')
            define((ref, f'{key}() const'),
                   f'    return std::dynamic_pointer_cast<{dest}>(objectForKey({literal}));')
            define(('void', f'set{cap}(const {ref}& value)'), f'    setObjectForKey(value, {literal});')
            continue
        decls.append(f'    QList<{ref}> {key}() const;')
        decls.append(f'    void set{cap}(const QList<{ref}>& values);')
        decls.append(f'    void add{cap}Object(const {ref}& value);')
        decls.append(f'    void remove{cap}Object(const {ref}& value);')
        decls.append(f'    void add{cap}(const QList<{ref}>& values);')
        decls.append(f'    void remove{cap}(const QList<{ref}>& values);')
        define((f'QList<{ref}>', f'{key}() const'), f'    return kxCastObjects<{dest}>(objectsForKey({literal}));')
        define(('void', f'set{cap}(const QList<{ref}>& values)'),
               f'    setObjectsForKey(kxManagedObjects(values), {literal});')
        define(('void', f'add{cap}Object(const {ref}& value)'), f'    addObjectForKey(value, {literal});')
        define(('void', f'remove{cap}Object(const {ref}& value)'), f'    removeObjectForKey(value, {literal});')
        define(('void', f'add{cap}(const QList<{ref}>& values)'),
               f'    for (const {ref}& value : values)\n        addObjectForKey(value, {literal});')
        define(('void', f'remove{cap}(const QList<{ref}>& values)'),
               f'    for (const {ref}& value : values)\n        removeObjectForKey(value, {literal});')

    banner = f'// Written by {SCRIPT} from the library model: change the model and run it again.\n'
    header = (f'#pragma once\n\n{banner}\n'
              f'#include "{base_header}"\n#include "model/KXEntityValues.h"\n#include "model/KXModelForward.h"\n\n'
              f'// The stored keys of the library entity "{name}".\n'
              f'class {props} : public {base}\n{{\npublic:\n' + ''.join(d + '\n' for d in decls) + '};\n')
    includes = sorted(f'model/{d}.h' for d in destinations if d != cls)
    source = banner + f'\n#include "model/generated/{props}.h"\n'
    if includes:
        source += '\n' + ''.join(f'#include "{i}"\n' for i in includes)
    source += ''.join('\n' + d for d in defs)
    return {f'{props}.h': header, f'{props}.cpp': source}


def main(argv):
    check = False
    for arg in argv:
        if arg == '--check':
            check = True
        else:
            print(__doc__.strip().splitlines()[2], file=sys.stderr)
            return 2
    path = latest_model_path()
    try:
        with open(path, encoding='utf-8') as f:
            model = json.load(f)
    except (OSError, ValueError) as error:
        fail(f'cannot read {path}: {error}')
    entities = {e['name']: e for e in model.get('entities', [])}
    files = {}
    for entity in entities.values():
        files.update(generate(entities, entity))

    existing = set()
    if os.path.isdir(OUT):
        existing = {n for n in os.listdir(OUT) if n.endswith(('.h', '.cpp'))}
    stale = []
    for file_name, text in sorted(files.items()):
        target = os.path.join(OUT, file_name)
        try:
            with open(target, encoding='utf-8') as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            stale.append(file_name)
            if not check:
                os.makedirs(OUT, exist_ok=True)
                with open(target + '.tmp', 'w', encoding='utf-8') as f:
                    f.write(text)
                os.replace(target + '.tmp', target)
    extra = sorted(existing - set(files))
    for file_name in extra:
        if not check:
            os.remove(os.path.join(OUT, file_name))
    if check:
        for file_name in stale:
            print(f'model/generated/{file_name}: not current')
        for file_name in extra:
            print(f'model/generated/{file_name}: no longer in the model')
        if stale or extra:
            print(f'run python3 {SCRIPT}', file=sys.stderr)
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
