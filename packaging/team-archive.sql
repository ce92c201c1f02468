-- Depth Survey team archive, schema version 2, for PostgreSQL 12 or later.
--
-- depthsurvey-archive server-init sets this up (run it with an administrator's connection); a
-- DBA who prefers can run this file instead, as the database's owner and in one transaction:
--     psql -1 -v ON_ERROR_STOP=1 -d depthsurvey -f team-archive.sql
-- Then give each login one of the two roles:
--     CREATE ROLE ann LOGIN PASSWORD '...' IN ROLE depthsurvey_surveyor;
--     CREATE ROLE office LOGIN PASSWORD '...' IN ROLE depthsurvey_administrator;
-- A surveyor may upload surveys and read every one, never change or delete one; an
-- administrator may also delete. With PostGIS installed first (CREATE EXTENSION postgis), each
-- survey also gets a point geometry, so the surveys open as a map layer.
--
-- The file makes version 1 first; each later version is a section of its own below, starting
-- with a line "-- Version N:", which is also the step server-init takes from version N - 1.

DO $roles$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'depthsurvey_surveyor') THEN
        CREATE ROLE depthsurvey_surveyor NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'depthsurvey_administrator') THEN
        CREATE ROLE depthsurvey_administrator NOLOGIN;
    END IF;
END
$roles$;
GRANT depthsurvey_surveyor TO depthsurvey_administrator;

-- One row: the schema's version. A program that reads an older version only refuses a newer one.
CREATE TABLE depthsurvey_schema (version integer NOT NULL);
INSERT INTO depthsurvey_schema (version) VALUES (1);

-- One row per survey. The UUID is the survey's name everywhere: a second upload of the same
-- survey is no new row. metadata is the survey's survey.json as its laptop's archive wrote it,
-- which holds every value exactly (a text that is not UTF-8 too); the columns beside it are
-- for reading and searching.
CREATE TABLE surveys (
    number bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    uuid uuid NOT NULL UNIQUE,
    laptop text NOT NULL,
    laptop_number bigint NOT NULL,
    uploaded timestamptz NOT NULL DEFAULT now(),
    time text NOT NULL,
    customer text NOT NULL,
    surveyor text NOT NULL,
    place text NOT NULL,
    latitude text NOT NULL,
    longitude text NOT NULL,
    depth_range text NOT NULL,
    sensor_range text NOT NULL,
    recipient text NOT NULL,
    metadata bytea NOT NULL
);

-- The six files of each survey, checked on arrival against the SHA-256 the laptop sent.
CREATE TABLE survey_files (
    survey bigint NOT NULL REFERENCES surveys (number) ON DELETE CASCADE,
    name text NOT NULL CHECK (name IN ('result.csv', 'Figure_1.png', 'Figure_2.png',
                                       'Figure_3.png', 'Figure_4.png', 'profile.pdf')),
    sha256 bytea NOT NULL,
    content bytea NOT NULL,
    PRIMARY KEY (survey, name),
    CONSTRAINT survey_files_sha256 CHECK (sha256(content) = sha256)
);
-- PNG and PDF are compressed already: stored out of line without trying again.
ALTER TABLE survey_files ALTER COLUMN content SET STORAGE EXTERNAL;

GRANT SELECT ON depthsurvey_schema TO depthsurvey_surveyor;
GRANT SELECT, INSERT ON surveys, survey_files TO depthsurvey_surveyor;
GRANT DELETE ON surveys, survey_files TO depthsurvey_administrator;

DO $map$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'postgis') THEN
        EXECUTE $column$
            ALTER TABLE surveys ADD COLUMN position geometry(Point, 4326) GENERATED ALWAYS AS (
                CASE WHEN latitude ~ '^\s*[-+]?[0-9]+(\.[0-9]*)?\s*$'
                      AND longitude ~ '^\s*[-+]?[0-9]+(\.[0-9]*)?\s*$'
                     THEN ST_SetSRID(ST_MakePoint(longitude::float8, latitude::float8), 4326)
                END) STORED
        $column$;
        EXECUTE 'CREATE INDEX surveys_position ON surveys USING gist (position)';
    END IF;
END
$map$;

-- Version 2: the receiver's fix of a survey whose position came from GNSS, all four empty for
-- any other survey: satellites used, the receiver's horizontal error estimate in metres (empty
-- when it gave none), the time of the fix (ISO 8601, UTC) and its mode (2 or 3 dimensions).
ALTER TABLE surveys
    ADD COLUMN gnss_satellites integer,
    ADD COLUMN gnss_error_metres double precision,
    ADD COLUMN gnss_fix_time text,
    ADD COLUMN gnss_mode smallint;
UPDATE depthsurvey_schema SET version = 2;
