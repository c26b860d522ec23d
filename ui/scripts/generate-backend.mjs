#!/usr/bin/env node
// Writes the page's contract with the backend, ui/src/generated/backend.ts, from the description
// that `corvane-invoke --describe` prints:
//
//   node ui/scripts/generate-backend.mjs <describe.json> <out.ts>
//
// The file is rewritten only when its text changes, so a build that runs this each time does not
// rebuild the page for nothing. Node's standard library only: it runs before `npm ci` may have.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';

const WIDTH = 100;
const INDENT = '  ';

function fail(where, what) {
  throw new Error(`${where}: ${what}`);
}

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

// Names a type expression may use without an import; any other name is one of ../types.
const BUILTIN_TYPES = new Set([
  'string', 'number', 'boolean', 'null', 'undefined', 'unknown', 'never', 'object', 'bigint',
  'true', 'false', 'readonly', 'Record', 'Array', 'ReadonlyArray', 'Partial', 'Readonly',
]);
const STRING_LITERAL = /'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"/g;

/**
 * A type expression goes into the module as written, so it is held to what a backend type can
 * be (names, unions, arrays, generics, string literals): nothing that could end a declaration.
 */
function typeExpression(value, where, imports) {
  if (typeof value !== 'string' || value.trim() === '') fail(where, 'expected a type expression');
  const bare = value.replace(STRING_LITERAL, '0');
  if (!/^[\w$<>[\]|&,.\s]+$/.test(bare)) {
    fail(where, `unsupported type expression ${JSON.stringify(value)}`);
  }
  for (const [name] of bare.matchAll(/[A-Za-z_$][\w$]*/g)) {
    if (!BUILTIN_TYPES.has(name)) imports.add(name);
  }
  return value.trim();
}

function text(value, where) {
  if (typeof value !== 'string' || value === '') fail(where, 'expected a non-empty string');
  return value;
}

function list(value, where) {
  if (!Array.isArray(value)) fail(where, 'expected an array');
  return value;
}

function unique(names, where) {
  const seen = new Set();
  for (const name of names) {
    if (seen.has(name)) fail(where, `${JSON.stringify(name)} appears twice`);
    seen.add(name);
  }
}

/** A command or service: its name, its arguments in the backend's reading order, its answer. */
function callable(entry, where, imports) {
  if (!isObject(entry)) fail(where, 'expected an object');
  const name = text(entry.name, `${where}.name`);
  text(entry.runs, `${where}.runs`);
  const args = list(entry.args, `${where}.args`).map((arg, i) => {
    const at = `${where}.args[${i}]`;
    if (!isObject(arg)) fail(at, 'expected an object');
    return {
      key: text(arg.key, `${at}.key`),
      type: typeExpression(arg.type, `${at}.type`, imports),
    };
  });
  unique(args.map((a) => a.key), `${where}.args`);
  return { name, args, answer: typeExpression(entry.answer, `${where}.answer`, imports) };
}

// Arrays keep the backend's order; a JSON object has none (the backend's writer may sort it),
// so its members are written sorted, and the module is the same whichever order they came in.
const sorted = (object) => Object.entries(object).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));

/** A payload: a type expression, or an object of them, nested. */
function payload(value, where, imports) {
  if (!isObject(value)) return typeExpression(value, where, imports);
  return sorted(value).map(([key, type]) => ({
    key,
    type: payload(type, `${where}.${key}`, imports),
  }));
}

function constantName(key, where) {
  if (!IDENTIFIER.test(key)) fail(where, 'a constant is named in camelCase');
  return key
    .replace(/([a-z0-9])([A-Z])/g, '$1_$2')
    .replace(/([A-Z])([A-Z][a-z])/g, '$1_$2')
    .toUpperCase();
}

function read(description) {
  if (!isObject(description)) fail('description', 'expected an object');
  const imports = new Set();
  const commands = list(description.commands, 'commands').map((c, i) =>
    callable(c, `commands[${i}]`, imports),
  );
  unique(commands.map((c) => c.name), 'commands');
  // Services are read so that a broken description fails here too, but the page reaches them
  // through the bridge's named methods only: nothing of them is written.
  if (description.services !== undefined) {
    const services = list(description.services, 'services').map((s, i) =>
      callable(s, `services[${i}]`, new Set()),
    );
    unique(services.map((s) => s.name), 'services');
  }
  const events = list(description.events, 'events').map((e, i) => {
    const where = `events[${i}]`;
    if (!isObject(e)) fail(where, 'expected an object');
    return {
      name: text(e.name, `${where}.name`),
      payload: payload(e.payload, `${where}.payload`, imports),
    };
  });
  unique(events.map((e) => e.name), 'events');
  if (!isObject(description.constants)) fail('constants', 'expected an object');
  const constants = sorted(description.constants).map(([key, value]) => {
    const where = `constants.${key}`;
    if (!['string', 'number', 'boolean'].includes(typeof value)) {
      fail(where, 'expected a string, number or boolean');
    }
    return { name: constantName(key, where), value };
  });
  unique(constants.map((c) => c.name), 'constants, in SCREAMING_SNAKE_CASE,');
  return { commands, events, constants, imports: [...imports].sort() };
}

// Rendering, in the project's TypeScript style: single quotes, semicolons, trailing commas, a
// construct on one line when it fits in WIDTH columns, one member a line when it does not.

/** A string literal, in single quotes unless double ones need fewer escapes. */
function quote(s) {
  const q = s.split("'").length > s.split('"').length ? '"' : "'";
  const escaped = s.replace(/[\\'"\u0000-\u001f\u007f\u2028\u2029]/g, (c) => {
    if (c === '\\' || c === q) return `\\${c}`;
    if (c === "'" || c === '"') return c;
    if (c === '\n') return '\\n';
    if (c === '\r') return '\\r';
    if (c === '\t') return '\\t';
    return `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;
  });
  return `${q}${escaped}${q}`;
}

const property = (key) => (IDENTIFIER.test(key) ? key : quote(key));
const literal = (value) => (typeof value === 'string' ? quote(value) : String(value));

/** `{ key: type; ... }` from members whose type is a string or, nested, members again. */
function inlineObject(members) {
  if (members.length === 0) return 'Record<string, never>';
  const parts = members.map((m) => `${property(m.key)}: ${inlineType(m.type)}`);
  return `{ ${parts.join('; ')} }`;
}

const inlineType = (type) => (typeof type === 'string' ? type : inlineObject(type));

/** One member of an interface or object type, broken over lines when it does not fit. */
function typeMember(indent, key, type) {
  const line = `${indent}${property(key)}: ${inlineType(type)};`;
  if (line.length <= WIDTH || typeof type === 'string' || type.length === 0) return [line];
  return [
    `${indent}${property(key)}: {`,
    ...type.flatMap((m) => typeMember(indent + INDENT, m.key, m.type)),
    `${indent}};`,
  ];
}

/** `head[a, b]tail`, or one element a line. */
function array(head, items, tail, indent = '') {
  const line = `${head}[${items.join(', ')}]${tail}`;
  if (line.length <= WIDTH) return [line];
  return [`${head}[`, ...items.map((item) => `${indent}${INDENT}${item},`), `${indent}]${tail}`];
}

function interfaceOf(name, entries) {
  if (entries.length === 0) return [`export interface ${name} {}`];
  return [
    `export interface ${name} {`,
    ...entries.flatMap(([key, type]) => typeMember(INDENT, key, type)),
    '}',
  ];
}

const HEADER = [
  '// Generated by ui/scripts/generate-backend.mjs from `corvane-invoke --describe` at build time.',
  "// Do not edit: the backend's tables are the source, and each build writes this file again.",
];

function render({ commands, events, constants, imports }) {
  const out = [...HEADER];
  if (imports.length > 0) out.push(`import type { ${imports.join(', ')} } from '../types';`);

  out.push(
    '',
    '/**',
    " * Each backend command's argument keys, in the order the backend reads them, which is also",
    ' * the order in which it reports the first bad one.',
    ' */',
  );
  if (commands.length === 0) {
    out.push('export const COMMANDS = {} as const;');
  } else {
    out.push('export const COMMANDS = {');
    for (const c of commands) {
      const keys = c.args.map((a) => quote(a.key));
      out.push(...array(`${INDENT}${property(c.name)}: `, keys, ',', INDENT));
    }
    out.push('} as const;');
  }
  out.push('', 'export type CommandName = keyof typeof COMMANDS;');

  const args = commands.map((c) => [c.name, c.args]);
  out.push('', "/** Each command's argument object: exactly its keys. */");
  out.push(...interfaceOf('CommandArgs', args));

  const answers = commands.map((c) => [c.name, c.answer]);
  out.push('', "/** Each command's answer; work that only succeeds or fails answers null. */");
  out.push(...interfaceOf('CommandAnswers', answers));

  out.push('', '/** The events the backend emits. */');
  out.push(...array('export const EVENTS = ', events.map((e) => quote(e.name)), ' as const;'));
  out.push('', 'export type EventName = (typeof EVENTS)[number];');

  const payloads = events.map((e) => [e.name, e.payload]);
  out.push('', "/** Each event's payload as the backend sends it. */");
  out.push(...interfaceOf('EventPayloads', payloads));

  if (constants.length > 0) {
    out.push('', '/** Values the backend and the page must agree on. */');
    for (const c of constants) out.push(`export const ${c.name} = ${literal(c.value)};`);
  }
  return `${out.join('\n')}\n`;
}

/** Replaces the file in one step, and only when its text changes. */
function writeIfChanged(path, content) {
  let current = null;
  try {
    current = readFileSync(path, 'utf8');
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
  }
  if (current === content) return false;
  mkdirSync(dirname(path), { recursive: true });
  const temporary = join(dirname(path), `.${basename(path)}.${process.pid}.tmp`);
  writeFileSync(temporary, content);
  renameSync(temporary, path);
  return true;
}

function main(argv) {
  if (argv.length !== 2) {
    process.stderr.write('usage: node generate-backend.mjs <describe.json> <out.ts>\n');
    return 1;
  }
  const [input, output] = argv;
  let module;
  try {
    module = render(read(JSON.parse(readFileSync(input, 'utf8'))));
  } catch (e) {
    process.stderr.write(`generate-backend: ${input}: ${e.message}\n`);
    return 1;
  }
  try {
    writeIfChanged(output, module);
  } catch (e) {
    process.stderr.write(`generate-backend: ${output}: ${e.message}\n`);
    return 1;
  }
  return 0;
}

process.exitCode = main(process.argv.slice(2));
