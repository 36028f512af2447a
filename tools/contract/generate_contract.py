#!/usr/bin/env python3
"""Writes the compact API contract table the test fake checks requests against.

Reads Cloudflare's OpenAPI reference and keeps, for every operation, the method, the path template,
the query parameters with their schemas, the JSON request body schema and the success response schema.
Schemas keep only the keywords the checker reads (type, enum, minimum, maximum, required, properties,
items, $ref, allOf, anyOf, nullable, readOnly, writeOnly) plus "x-operators": the filter operators a
string parameter's description documents ("contains:shop").

    python3 tools/contract/generate_contract.py REFERENCE.json tests/support/contract/cloudflare-contract.tsv

Standard library only; the output is stable (sorted, one entry a line) so a regenerated table diffs cleanly.
"""
import json
import re
import sys

KEEP = ("type", "enum", "minimum", "maximum", "nullable", "readOnly", "writeOnly")
METHODS = ("get", "post", "put", "patch", "delete", "head")
OPERATOR_LINE = re.compile(r"^\s*\*\s*`([a-z_]+)`", re.M)


def ref_name(ref):
    return ref.rsplit("/", 1)[-1]


class Reducer:
    def __init__(self, components):
        self.components = components
        self.out = {}

    def component(self, name):
        if name not in self.out:
            self.out[name] = None  # placeholder against cycles
            self.out[name] = self.schema(self.components.get(name, {}))
        return name

    def schema(self, s):
        if not isinstance(s, dict):
            return {}
        if "$ref" in s:
            return {"$ref": self.component(ref_name(s["$ref"]))}
        r = {k: s[k] for k in KEEP if k in s}
        if "enum" in r:
            r["enum"] = [v for v in r["enum"] if v is not None]
        if "required" in s:
            r["required"] = sorted(s["required"])
        if isinstance(s.get("properties"), dict):
            r["properties"] = {k: self.schema(v) for k, v in s["properties"].items()}
        if "items" in s:
            r["items"] = self.schema(s["items"])
        if "allOf" in s:
            r["allOf"] = [self.schema(x) for x in s["allOf"]]
        alts = s.get("oneOf", []) + s.get("anyOf", [])
        if alts:
            r["anyOf"] = [self.schema(x) for x in alts]
        desc = s.get("description", "")
        if s.get("type") == "string" and "filter operators" in desc:
            r["x-operators"] = OPERATOR_LINE.findall(desc)
        return r


def json_schema(content):
    media = (content or {}).get("application/json")
    return media.get("schema") if media else None


def main(source, target):
    with open(source, encoding="utf-8") as f:
        api = json.load(f)
    components = api["components"]["schemas"]
    params_lib = api["components"].get("parameters", {})
    bodies_lib = api["components"].get("requestBodies", {})
    reducer = Reducer(components)
    operations = []
    for path, item in sorted(api["paths"].items()):
        common = item.get("parameters", [])
        for method in METHODS:
            op = item.get(method)
            if not op:
                continue
            query = {}
            for p in common + op.get("parameters", []):
                if "$ref" in p:
                    p = params_lib.get(ref_name(p["$ref"]), {})
                if p.get("in") != "query":
                    continue
                schema = p.get("schema", {})
                reduced = reducer.schema(schema)
                # A parameter's own description may document operators its $ref'd schema lacks.
                desc = p.get("description", "") + schema.get("description", "")
                if "filter operators" in desc and "x-operators" not in reduced:
                    reduced["x-operators"] = OPERATOR_LINE.findall(desc)
                if p.get("required"):
                    reduced["x-required"] = True
                query[p["name"]] = reduced
            entry = {"method": method.upper(), "path": path, "query": query}
            body = op.get("requestBody")
            if body and "$ref" in body:
                body = bodies_lib.get(ref_name(body["$ref"]), {})
            if body:
                schema = json_schema(body.get("content"))
                if schema is not None:
                    entry["body"] = reducer.schema(schema)
                    entry["bodyRequired"] = bool(body.get("required"))
            for status in ("200", "201", "202", "2XX"):
                response = op.get("responses", {}).get(status)
                if response and "$ref" in response:
                    response = api["components"].get("responses", {}).get(ref_name(response["$ref"]), {})
                schema = json_schema((response or {}).get("content"))
                if schema is not None:
                    entry["response"] = reducer.schema(schema)
                    break
            operations.append(entry)
    # One entry a line, "<kind>\t<key>\t<json>", so a test process parses only the lines it uses.
    header = ("# Cloudflare API v4 OpenAPI reference (%s, %s); BSD-3-Clause, Copyright Cloudflare, Inc.\n"
              "# Generated by tools/contract/generate_contract.py: do not edit by hand.\n"
              % (api.get("info", {}).get("title", ""), api.get("info", {}).get("version", "")))
    with open(target, "w", encoding="utf-8") as f:
        f.write(header)
        for entry in operations:
            key = entry.pop("method") + " " + entry.pop("path")
            f.write("op\t%s\t%s\n" % (key, json.dumps(entry, sort_keys=True, separators=(",", ":"))))
        for name, schema in sorted(reducer.out.items()):
            f.write("schema\t%s\t%s\n" % (name, json.dumps(schema, sort_keys=True, separators=(",", ":"))))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: generate_contract.py REFERENCE.json OUTPUT.json")
    main(sys.argv[1], sys.argv[2])
