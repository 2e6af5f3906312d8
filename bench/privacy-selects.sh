# Sourced by the privacy benchmarks: `privacy_selects CHROME_PROFILE FIREFOX_PROFILE` runs with sqlite3
# the selects the privacy scan runs on each store (every kind it reads, in its order), output to stdout.
privacy_selects() {
  local chrome="$1" firefox="$2"
  sqlite3 -readonly "$chrome/History" \
    "select visits.id, urls.url, urls.title, visits.visit_time from visits inner join urls on visits.url = urls.id;" \
    "select id, target_path, start_time from downloads order by start_time desc;" \
    "select urls.id, urls.url, urls.title from urls inner join keyword_search_terms on keyword_search_terms.url_id = urls.id;"
  sqlite3 -readonly "$chrome/Cookies" "select host_key, creation_utc from cookies order by creation_utc desc;"
  sqlite3 -readonly "$chrome/Login Data" "select origin_url, signon_realm, username_value, date_created from logins;"
  sqlite3 -readonly "$chrome/Web Data" "select name, value, date_created from autofill;"
  sqlite3 -readonly "$firefox/places.sqlite" \
    "select moz_historyvisits.id, moz_historyvisits.place_id, moz_places.url, moz_historyvisits.visit_date from moz_places inner join moz_historyvisits on moz_historyvisits.place_id = moz_places.id order by moz_places.id, moz_historyvisits.visit_date desc;" \
    "select moz_annos.id, moz_annos.content, moz_annos.dateAdded from moz_annos inner join moz_anno_attributes on moz_annos.anno_attribute_id = moz_anno_attributes.id where moz_anno_attributes.name = 'downloads/destinationFileURI';" \
    "select moz_keywords.id, moz_keywords.keyword, moz_places.url, moz_places.last_visit_date from moz_places inner join moz_keywords on moz_keywords.place_id = moz_places.id;"
  sqlite3 -readonly "$firefox/cookies.sqlite" "select id, host, creationTime from moz_cookies;"
  sqlite3 -readonly "$firefox/formhistory.sqlite" "select id, fieldname, firstUsed from moz_formhistory;"
}
