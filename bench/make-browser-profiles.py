#!/usr/bin/env python3
"""Makes a home with one Chromium and one Firefox profile in the browsers' full schemas, for the
privacy benchmarks: VISITS visits over PAGES pages, COOKIES cookies, a few downloads, logins, form
values and local-storage items per browser. The home is made again only when the counts change.

Usage: make-browser-profiles.py HOME [--visits N] [--pages N] [--cookies N]
"""
import argparse
import json
import os
import random
import shutil
import sqlite3

CHROME_EPOCH = 11644473600  # seconds from 1601 to 1970

CHROME_HISTORY = """
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,from_visit INTEGER,transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,visit_duration INTEGER DEFAULT 0 NOT NULL,incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL,opener_visit INTEGER,originator_cache_guid TEXT,originator_visit_id INTEGER,originator_from_visit INTEGER,originator_opener_visit INTEGER,is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL,consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL,external_referrer_url TEXT,visited_link_id INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE visit_source(id INTEGER PRIMARY KEY,source INTEGER NOT NULL);
CREATE TABLE keyword_search_terms (keyword_id INTEGER NOT NULL,url_id INTEGER NOT NULL,term LONGVARCHAR NOT NULL,normalized_term LONGVARCHAR NOT NULL);
CREATE TABLE downloads (id INTEGER PRIMARY KEY,guid VARCHAR NOT NULL,current_path LONGVARCHAR NOT NULL,target_path LONGVARCHAR NOT NULL,start_time INTEGER NOT NULL,received_bytes INTEGER NOT NULL,total_bytes INTEGER NOT NULL,state INTEGER NOT NULL,danger_type INTEGER NOT NULL,interrupt_reason INTEGER NOT NULL,hash BLOB NOT NULL,end_time INTEGER NOT NULL,opened INTEGER NOT NULL,last_access_time INTEGER NOT NULL,transient INTEGER NOT NULL,referrer VARCHAR NOT NULL,site_url VARCHAR NOT NULL,embedder_download_data VARCHAR NOT NULL,tab_url VARCHAR NOT NULL,tab_referrer_url VARCHAR NOT NULL,http_method VARCHAR NOT NULL,by_ext_id VARCHAR NOT NULL,by_ext_name VARCHAR NOT NULL,by_web_app_id VARCHAR NOT NULL,etag VARCHAR NOT NULL,last_modified VARCHAR NOT NULL,mime_type VARCHAR(255) NOT NULL,original_mime_type VARCHAR(255) NOT NULL);
CREATE TABLE downloads_url_chains (id INTEGER NOT NULL,chain_index INTEGER NOT NULL,url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index));
CREATE TABLE downloads_slices (download_id INTEGER NOT NULL,offset INTEGER NOT NULL,received_bytes INTEGER NOT NULL,finished INTEGER NOT NULL DEFAULT 0,PRIMARY KEY (download_id, offset));
CREATE TABLE segments (id INTEGER PRIMARY KEY,name VARCHAR,url_id INTEGER NON NULL);
CREATE TABLE segment_usage (id INTEGER PRIMARY KEY,segment_id INTEGER NOT NULL,time_slot INTEGER NOT NULL,visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE typed_url_sync_metadata (storage_key INTEGER PRIMARY KEY NOT NULL,value BLOB);
CREATE TABLE content_annotations (visit_id INTEGER PRIMARY KEY,visibility_score NUMERIC,floc_protected_score NUMERIC,categories VARCHAR,page_topics_model_version INTEGER,annotation_flags INTEGER NOT NULL,entities VARCHAR,related_searches VARCHAR,search_normalized_url VARCHAR,search_terms LONGVARCHAR,alternative_title VARCHAR,page_language VARCHAR,password_state INTEGER DEFAULT 0 NOT NULL,has_url_keyed_image BOOLEAN NOT NULL);
CREATE TABLE context_annotations (visit_id INTEGER PRIMARY KEY,context_annotation_flags INTEGER NOT NULL,duration_since_last_visit INTEGER,page_end_reason INTEGER,total_foreground_duration INTEGER,browser_type INTEGER DEFAULT 0 NOT NULL,window_id INTEGER DEFAULT -1 NOT NULL,tab_id INTEGER DEFAULT -1 NOT NULL,task_id INTEGER DEFAULT -1 NOT NULL,root_task_id INTEGER DEFAULT -1 NOT NULL,parent_task_id INTEGER DEFAULT -1 NOT NULL,response_code INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE clusters(cluster_id INTEGER PRIMARY KEY AUTOINCREMENT,should_show_on_prominent_ui_surfaces BOOLEAN NOT NULL,label VARCHAR NOT NULL,raw_label VARCHAR NOT NULL,triggerability_calculated BOOLEAN NOT NULL,originator_cache_guid TEXT NOT NULL,originator_cluster_id INTEGER NOT NULL);
CREATE TABLE clusters_and_visits(cluster_id INTEGER NOT NULL,visit_id INTEGER NOT NULL,score NUMERIC DEFAULT 0 NOT NULL,engagement_score NUMERIC DEFAULT 0 NOT NULL,url_for_deduping LONGVARCHAR NOT NULL,normalized_url LONGVARCHAR NOT NULL,url_for_display LONGVARCHAR NOT NULL,interaction_state INTEGER DEFAULT 0 NOT NULL,PRIMARY KEY(cluster_id,visit_id))WITHOUT ROWID;
CREATE TABLE cluster_keywords(cluster_id INTEGER NOT NULL,keyword VARCHAR NOT NULL,type INTEGER NOT NULL,score NUMERIC NOT NULL,collections VARCHAR NOT NULL);
CREATE TABLE cluster_visit_duplicates(visit_id INTEGER NOT NULL,duplicate_visit_id INTEGER NOT NULL,PRIMARY KEY(visit_id,duplicate_visit_id))WITHOUT ROWID;
CREATE TABLE visited_links(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,link_url_id INTEGER NOT NULL,top_level_url LONGVARCHAR NOT NULL,frame_url LONGVARCHAR NOT NULL,visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE history_sync_metadata (storage_key INTEGER PRIMARY KEY NOT NULL,value BLOB);
CREATE INDEX visits_url_index ON visits (url);
CREATE INDEX visits_from_index ON visits (from_visit);
CREATE INDEX visits_time_index ON visits (visit_time);
CREATE INDEX urls_url_index ON urls (url);
CREATE INDEX keyword_search_terms_index1 ON keyword_search_terms (keyword_id, normalized_term);
CREATE INDEX keyword_search_terms_index2 ON keyword_search_terms (url_id);
CREATE INDEX keyword_search_terms_index3 ON keyword_search_terms (term);
CREATE INDEX segments_name ON segments(name);
CREATE INDEX segments_url_id ON segments(url_id);
CREATE INDEX segment_usage_time_slot_segment_id ON segment_usage(time_slot, segment_id);
CREATE INDEX segments_usage_seg_id ON segment_usage(segment_id);
INSERT INTO meta VALUES ('mmap_status','-1'),('version','67'),('last_compatible_version','16');
"""

CHROME_COOKIES = """
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT NULL,top_frame_site_key TEXT NOT NULL,name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value BLOB NOT NULL,path TEXT NOT NULL,expires_utc INTEGER NOT NULL,is_secure INTEGER NOT NULL,is_httponly INTEGER NOT NULL,last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT NULL,is_persistent INTEGER NOT NULL,priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme INTEGER NOT NULL,source_port INTEGER NOT NULL,last_update_utc INTEGER NOT NULL,source_type INTEGER NOT NULL,has_cross_site_ancestor INTEGER NOT NULL);
CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, has_cross_site_ancestor, name, path, source_scheme, source_port);
INSERT INTO meta VALUES ('mmap_status','-1'),('version','23'),('last_compatible_version','23');
"""

CHROME_LOGINS = """
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE logins (origin_url VARCHAR NOT NULL, action_url VARCHAR, username_element VARCHAR, username_value VARCHAR, password_element VARCHAR, password_value BLOB, submit_element VARCHAR, signon_realm VARCHAR NOT NULL, date_created INTEGER NOT NULL, blacklisted_by_user INTEGER NOT NULL, scheme INTEGER NOT NULL, password_type INTEGER, times_used INTEGER, form_data BLOB, display_name VARCHAR, icon_url VARCHAR, federation_url VARCHAR, skip_zero_click INTEGER, generation_upload_status INTEGER, possible_username_pairs BLOB, id INTEGER PRIMARY KEY AUTOINCREMENT, date_last_used INTEGER NOT NULL DEFAULT 0, moving_blocked_for BLOB, date_password_modified INTEGER NOT NULL DEFAULT 0, sender_email VARCHAR, sender_name VARCHAR, date_received INTEGER, sharing_notification_displayed INTEGER NOT NULL DEFAULT 0, keychain_identifier BLOB, sender_profile_image_url VARCHAR, UNIQUE (origin_url, username_element, username_value, password_element, signon_realm));
CREATE INDEX logins_signon ON logins (signon_realm);
INSERT INTO meta VALUES ('version','40'),('last_compatible_version','40');
"""

CHROME_WEB_DATA = """
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE autofill (name VARCHAR, value VARCHAR, value_lower VARCHAR, date_created INTEGER DEFAULT 0, date_last_used INTEGER DEFAULT 0, count INTEGER DEFAULT 1, PRIMARY KEY (name, value));
CREATE INDEX autofill_name ON autofill (name);
CREATE INDEX autofill_name_value_lower ON autofill (name, value_lower);
INSERT INTO meta VALUES ('version','121'),('last_compatible_version','121');
"""

FIREFOX_PLACES = """
CREATE TABLE moz_origins ( id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host) );
CREATE TABLE moz_places (   id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_historyvisits (  id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, triggeringPlaceId INTEGER);
CREATE TABLE moz_inputhistory (  place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks (  id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE TABLE moz_bookmarks_deleted (  guid TEXT PRIMARY KEY, dateRemoved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_keywords (  id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, place_id INTEGER, post_data TEXT);
CREATE TABLE moz_anno_attributes (  id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos (  id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_items_annos (  id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_meta (key TEXT PRIMARY KEY, value NOT NULL) WITHOUT ROWID ;
CREATE TABLE moz_places_metadata (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, referrer_place_id INTEGER, created_at INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0, total_view_time INTEGER NOT NULL DEFAULT 0, typing_time INTEGER NOT NULL DEFAULT 0, key_presses INTEGER NOT NULL DEFAULT 0, scrolling_time INTEGER NOT NULL DEFAULT 0, scrolling_distance INTEGER NOT NULL DEFAULT 0, document_type INTEGER NOT NULL DEFAULT 0, search_query_id INTEGER, FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY (referrer_place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY(search_query_id) REFERENCES moz_places_metadata_search_queries(id) ON DELETE CASCADE CHECK(place_id != referrer_place_id) );
CREATE TABLE moz_places_metadata_search_queries ( id INTEGER PRIMARY KEY, terms TEXT NOT NULL UNIQUE );
CREATE TABLE moz_previews_tombstones ( hash TEXT PRIMARY KEY ) WITHOUT ROWID;
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE INDEX moz_places_hostindex ON moz_places (rev_host);
CREATE INDEX moz_places_visitcount ON moz_places (visit_count);
CREATE INDEX moz_places_frecencyindex ON moz_places (frecency);
CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_places_originidindex ON moz_places (origin_id);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_historyvisits_fromindex ON moz_historyvisits (from_visit);
CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);
CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);
CREATE INDEX moz_bookmarks_itemlastmodifiedindex ON moz_bookmarks (fk, lastModified);
CREATE INDEX moz_bookmarks_dateaddedindex ON moz_bookmarks (dateAdded);
CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);
CREATE UNIQUE INDEX moz_keywords_placepostdata_uniqueindex ON moz_keywords (place_id, post_data);
CREATE UNIQUE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);
CREATE UNIQUE INDEX moz_items_annos_itemattributeindex ON moz_items_annos (item_id, anno_attribute_id);
INSERT INTO moz_anno_attributes VALUES (1,'downloads/destinationFileURI'),(2,'downloads/metaData');
PRAGMA user_version = 77;
"""

FIREFOX_COOKIES = """
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0, updateTime INTEGER, CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
PRAGMA user_version = 16;
"""

FIREFOX_FORMS = """
CREATE TABLE moz_formhistory (id INTEGER PRIMARY KEY, fieldname TEXT NOT NULL, value TEXT NOT NULL, timesUsed INTEGER, firstUsed INTEGER, lastUsed INTEGER, guid TEXT);
CREATE TABLE moz_deleted_formhistory (id INTEGER PRIMARY KEY, timeDeleted INTEGER, guid TEXT);
CREATE TABLE moz_sources (id INTEGER PRIMARY KEY, source TEXT NOT NULL);
CREATE TABLE moz_history_to_sources (history_id INTEGER, source_id INTEGER, PRIMARY KEY (history_id, source_id), FOREIGN KEY (history_id) REFERENCES moz_formhistory(id) ON DELETE CASCADE, FOREIGN KEY (source_id) REFERENCES moz_sources(id) ON DELETE CASCADE) WITHOUT ROWID;
CREATE INDEX moz_formhistory_index ON moz_formhistory (fieldname);
CREATE INDEX moz_formhistory_lastused_index ON moz_formhistory (lastUsed);
CREATE INDEX moz_formhistory_guid_index ON moz_formhistory (guid);
PRAGMA user_version = 5;
"""


def database(path, schema):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    connection = sqlite3.connect(path)
    connection.executescript(schema)
    return connection


def download_targets(profile, prefix):
    """200 download paths in the home's Downloads folder (the profile is three levels below the home);
    every other one exists as a file."""
    downloads = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(profile))), "Downloads")
    os.makedirs(downloads, exist_ok=True)
    targets = []
    for i in range(1, 201):
        target = os.path.join(downloads, "%s-%d.bin" % (prefix, i))
        if i % 2:
            with open(target, "w") as f:
                f.write("x")
        targets.append((i, target))
    return targets


def chrome(profile, visits, pages, cookies, now):
    rnd = random.Random(1)
    history = database(os.path.join(profile, "History"), CHROME_HISTORY)
    base = (now + CHROME_EPOCH) * 1000000
    history.executemany("INSERT INTO urls(id,url,title,visit_count,last_visit_time) VALUES (?,?,?,?,?)",
                        ((i, "https://site%d.example/page/%d" % (i % 500, i), "Page %d" % i, visits // pages,
                          base) for i in range(1, pages + 1)))
    history.executemany("INSERT INTO visits(id,url,visit_time,transition,segment_id) VALUES (?,?,?,?,0)",
                        ((i, rnd.randint(1, pages), base - rnd.randint(0, 10 ** 12), 805306368)
                         for i in range(1, visits + 1)))
    history.executemany("INSERT INTO keyword_search_terms VALUES (2,?,?,?)",
                        ((i, "term %d" % i, "term %d" % i) for i in range(1, pages + 1, 20)))
    for i, target in download_targets(profile, "chrome"):
        history.execute("INSERT INTO downloads VALUES (?,?,?,?,?,1,1,1,0,0,X'',?,0,?,0,'','','','','','GET','','','','','','application/octet-stream','application/octet-stream')",
                        (i, "guid-%d" % i, target, target, base - i, base - i, base - i))
        history.execute("INSERT INTO downloads_url_chains VALUES (?,0,?)", (i, "https://dl.example/%d" % i))
    history.commit()
    history.close()

    jar = database(os.path.join(profile, "Cookies"), CHROME_COOKIES)
    jar.executemany("INSERT INTO cookies VALUES (?,?,'',?,'',X'763130',?,?,1,1,?,1,1,1,0,2,443,?,0,0)",
                    ((base - i, ".host%d.example" % (i % 2000), "c%d" % i, "/", base + 10 ** 12, base, base)
                     for i in range(1, cookies + 1)))
    jar.commit()
    jar.close()

    logins = database(os.path.join(profile, "Login Data"), CHROME_LOGINS)
    logins.executemany("INSERT INTO logins(origin_url,username_value,password_value,signon_realm,date_created,"
                       "blacklisted_by_user,scheme) VALUES (?,?,X'763130',?,?,0,0)",
                       (("https://login%d.example/" % i, "user%d" % i, "https://login%d.example/" % i, base)
                        for i in range(200)))
    logins.commit()
    logins.close()
    web = database(os.path.join(profile, "Web Data"), CHROME_WEB_DATA)
    web.executemany("INSERT INTO autofill VALUES (?,?,?,?,?,1)",
                    (("field%d" % (i % 20), "value %d" % i, "value %d" % i, now, now) for i in range(2000)))
    web.commit()
    web.close()
    storage = os.path.join(profile, "Local Storage", "leveldb")
    os.makedirs(storage, exist_ok=True)
    with open(os.path.join(storage, "000003.log"), "wb") as f:
        f.write(b"\0" * 4096)


def firefox(profile, visits, pages, cookies, now):
    rnd = random.Random(2)
    base = now * 1000000
    places = database(os.path.join(profile, "places.sqlite"), FIREFOX_PLACES)
    places.executemany("INSERT INTO moz_places(id,url,title,rev_host,visit_count,last_visit_date,guid,url_hash,"
                       "foreign_count) VALUES (?,?,?,?,?,?,?,?,?)",
                       ((i, "https://site%d.example/page/%d" % (i % 500, i), "Page %d" % i,
                         "elpmaxe.%d.etis." % (i % 500), visits // pages, base, "guid%08d" % i, i,
                         1 if i % 100 == 0 else 0) for i in range(1, pages + 1)))
    places.executemany("INSERT INTO moz_historyvisits(id,from_visit,place_id,visit_date,visit_type,source) "
                       "VALUES (?,0,?,?,1,0)",
                       ((i, rnd.randint(1, pages), base - rnd.randint(0, 10 ** 12)) for i in range(1, visits + 1)))
    places.executemany("INSERT INTO moz_bookmarks(id,type,fk,parent,position,title,guid) VALUES (?,1,?,3,?,?,?)",
                       ((i // 100, i, i // 100, "Bookmark %d" % i, "bm%08d" % i) for i in range(100, pages + 1, 100)))
    places.executemany("INSERT INTO moz_keywords(keyword,place_id) VALUES (?,?)",
                       (("kw%d" % i, i) for i in range(1, pages + 1, 200)))
    for i, target in download_targets(profile, "firefox"):
        places.execute("INSERT INTO moz_annos(place_id,anno_attribute_id,content,dateAdded,lastModified) "
                       "VALUES (?,1,?,?,?)", (i, "file://" + target, base - i, base - i))
        places.execute("INSERT INTO moz_annos(place_id,anno_attribute_id,content,dateAdded,lastModified) "
                       "VALUES (?,2,?,?,?)", (i, '{"state":1,"endTime":%d,"fileSize":1}' % now, base, base))
    places.commit()
    places.close()

    jar = database(os.path.join(profile, "cookies.sqlite"), FIREFOX_COOKIES)
    jar.executemany("INSERT INTO moz_cookies(originAttributes,name,value,host,path,expiry,lastAccessed,creationTime,"
                    "isSecure,isHttpOnly,updateTime) VALUES ('',?,'v',?,'/',?,?,?,1,1,?)",
                    (("c%d" % i, ".host%d.example" % (i % 2000), now + 10 ** 6, base, base - i, base)
                     for i in range(1, cookies + 1)))
    jar.commit()
    jar.close()
    forms = database(os.path.join(profile, "formhistory.sqlite"), FIREFOX_FORMS)
    forms.executemany("INSERT INTO moz_formhistory(fieldname,value,timesUsed,firstUsed,lastUsed,guid) "
                      "VALUES (?,?,1,?,?,?)",
                      (("field%d" % (i % 20), "value %d" % i, base, base, "fg%d" % i) for i in range(2000)))
    forms.commit()
    forms.close()
    logins = {"nextId": 201, "logins": [{"id": i, "hostname": "https://login%d.example" % i,
                                         "formSubmitURL": "https://login%d.example" % i,
                                         "encryptedUsername": "u", "encryptedPassword": "p",
                                         "timeCreated": now * 1000} for i in range(1, 201)],
              "potentiallyVulnerablePasswords": [], "dismissedBreachAlertsByLoginGUID": {}, "version": 3}
    with open(os.path.join(profile, "logins.json"), "w") as f:
        json.dump(logins, f)
    os.chmod(os.path.join(profile, "logins.json"), 0o600)
    for i in range(50):
        origin = os.path.join(profile, "storage", "default", "https+++site%d.example" % i, "ls")
        os.makedirs(origin, exist_ok=True)
        with open(os.path.join(origin, "data.sqlite"), "wb") as f:
            f.write(b"\0" * 1024)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("--visits", type=int, default=200000)
    parser.add_argument("--pages", type=int, default=20000)
    parser.add_argument("--cookies", type=int, default=20000)
    args = parser.parse_args()
    stamp = "%d %d %d 1" % (args.visits, args.pages, args.cookies)
    marker = os.path.join(args.home, ".bench-parameters")
    if os.path.exists(marker) and open(marker).read() == stamp:
        return
    shutil.rmtree(args.home, ignore_errors=True)
    now = 1700000000
    chrome(os.path.join(args.home, ".config", "google-chrome", "Default"), args.visits, args.pages, args.cookies, now)
    firefox(os.path.join(args.home, ".mozilla", "firefox", "bench.default-release"), args.visits, args.pages,
            args.cookies, now)
    with open(os.path.join(args.home, ".mozilla", "firefox", "profiles.ini"), "w") as f:
        f.write("[Profile0]\nName=default-release\nIsRelative=1\nPath=bench.default-release\nDefault=1\n")
    with open(marker, "w") as f:
        f.write(stamp)


if __name__ == "__main__":
    main()
