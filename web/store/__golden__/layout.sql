index idx_ai_facts_apt ai_facts
CREATE INDEX idx_ai_facts_apt ON ai_facts (apartment_id)
index idx_ai_facts_prop ai_facts
CREATE INDEX idx_ai_facts_prop ON ai_facts (property_id)
index idx_booking_stay_unique bookings
CREATE INDEX idx_booking_stay_unique ON bookings (project_id, apartment_id, check_in, check_out)
index idx_bookings_external_ref bookings
CREATE INDEX idx_bookings_external_ref ON bookings (external_ref) WHERE external_ref IS NOT NULL AND external_ref != ''
index idx_bookings_project_booking_key bookings
CREATE UNIQUE INDEX idx_bookings_project_booking_key ON bookings (project_id, booking_key) WHERE booking_key IS NOT NULL AND booking_key != ''
index idx_bookings_proposals bookings
CREATE INDEX idx_bookings_proposals ON bookings (created_at) WHERE (provisional_id IS NOT NULL AND provisional_id != '') OR (policy_snapshot IS NOT NULL AND policy_snapshot != '')
index idx_bookings_stay_dates bookings
CREATE INDEX idx_bookings_stay_dates ON bookings (check_out, check_in)
index idx_calendar_connection calendar_events
CREATE INDEX idx_calendar_connection ON calendar_events (connection_id)
index idx_calendar_dates calendar_events
CREATE INDEX idx_calendar_dates ON calendar_events (start_date, end_date)
index idx_calendar_events_apt calendar_events
CREATE INDEX idx_calendar_events_apt ON calendar_events (apartment_id)
index idx_calendar_events_dates calendar_events
CREATE INDEX idx_calendar_events_dates ON calendar_events (start_date, end_date)
index idx_cancellation_prop cancellation_policies
CREATE INDEX idx_cancellation_prop ON cancellation_policies (property_id)
index idx_checkin_requests_booking checkin_requests
CREATE INDEX idx_checkin_requests_booking ON checkin_requests (booking_id)
index idx_cleaning_tasks_apt cleaning_tasks
CREATE INDEX idx_cleaning_tasks_apt ON cleaning_tasks (apartment_id)
index idx_cleaning_tasks_date cleaning_tasks
CREATE INDEX idx_cleaning_tasks_date ON cleaning_tasks (due_date)
index idx_conversations_last_msg conversations
CREATE INDEX idx_conversations_last_msg ON conversations (last_message_at DESC)
index idx_fees_property fees
CREATE INDEX idx_fees_property ON fees (property_id)
index idx_ical_events_unique calendar_events
CREATE UNIQUE INDEX idx_ical_events_unique ON calendar_events (project_id, connection_id, ical_uid) WHERE ical_uid IS NOT NULL AND ical_uid != ''
index idx_maintenance_apt maintenance_issues
CREATE INDEX idx_maintenance_apt ON maintenance_issues (apartment_id)
index idx_maintenance_status maintenance_issues
CREATE INDEX idx_maintenance_status ON maintenance_issues (status)
index idx_marketing_logs_campaign marketing_email_logs
CREATE INDEX idx_marketing_logs_campaign ON marketing_email_logs (project_id, campaign_id, created_at)
index idx_messages_conversation messages
CREATE INDEX idx_messages_conversation ON messages (conversation_id)
index idx_messages_status messages
CREATE INDEX idx_messages_status ON messages (status)
index idx_movements_project_movement_key accounting_movements
CREATE UNIQUE INDEX idx_movements_project_movement_key ON accounting_movements (project_id, movement_key) WHERE movement_key IS NOT NULL AND movement_key != ''
index idx_movements_reservation accounting_movements
CREATE INDEX idx_movements_reservation ON accounting_movements (reservation_id, project_id, event_state)
index idx_nightly_rates_apt apartment_nightly_rates
CREATE INDEX idx_nightly_rates_apt ON apartment_nightly_rates (apartment_id)
index idx_pricing_modifiers_scope pricing_modifiers
CREATE INDEX idx_pricing_modifiers_scope ON pricing_modifiers (property_id, unit_id, rate_plan_id)
index idx_pricing_sets_unit_status pricing_rule_sets
CREATE INDEX idx_pricing_sets_unit_status ON pricing_rule_sets (unit_id, status)
index idx_rate_plans_apt rate_plans
CREATE INDEX idx_rate_plans_apt ON rate_plans (apartment_id)
index idx_stays_project_check_in stays
CREATE INDEX idx_stays_project_check_in ON stays (project_id, check_in)
index idx_traveler_key_unique travelers
CREATE UNIQUE INDEX idx_traveler_key_unique ON travelers (project_id, traveler_key) WHERE traveler_key IS NOT NULL AND traveler_key != ''
index idx_websites_subdomain web_sites
CREATE UNIQUE INDEX idx_websites_subdomain ON web_sites (subdomain)
index sqlite_autoindex_accounting_movements_1 accounting_movements

index sqlite_autoindex_ai_audit_logs_1 ai_audit_logs

index sqlite_autoindex_ai_facts_1 ai_facts

index sqlite_autoindex_ai_personas_1 ai_personas

index sqlite_autoindex_apartment_nightly_rates_1 apartment_nightly_rates

index sqlite_autoindex_apartment_pricing_defaults_1 apartment_pricing_defaults

index sqlite_autoindex_apartments_1 apartments

index sqlite_autoindex_booking_locators_1 booking_locators

index sqlite_autoindex_booking_locators_2 booking_locators

index sqlite_autoindex_booking_policies_1 booking_policies

index sqlite_autoindex_booking_policies_2 booking_policies

index sqlite_autoindex_bookings_1 bookings

index sqlite_autoindex_bookings_price_snapshot_1 bookings_price_snapshot

index sqlite_autoindex_calendar_events_1 calendar_events

index sqlite_autoindex_cancellation_policies_1 cancellation_policies

index sqlite_autoindex_channel_connections_1 channel_connections

index sqlite_autoindex_channel_reconcile_marks_1 channel_reconcile_marks

index sqlite_autoindex_checkin_requests_1 checkin_requests

index sqlite_autoindex_checkin_tokens_1 checkin_tokens

index sqlite_autoindex_checkin_tokens_2 checkin_tokens

index sqlite_autoindex_cleaning_task_photos_1 cleaning_task_photos

index sqlite_autoindex_cleaning_tasks_1 cleaning_tasks

index sqlite_autoindex_cleaning_templates_1 cleaning_templates

index sqlite_autoindex_communication_accounts_1 communication_accounts

index sqlite_autoindex_conversations_1 conversations

index sqlite_autoindex_coupons_1 coupons

index sqlite_autoindex_fees_1 fees

index sqlite_autoindex_maintenance_issues_1 maintenance_issues

index sqlite_autoindex_maintenance_photos_1 maintenance_photos

index sqlite_autoindex_marketing_campaigns_1 marketing_campaigns

index sqlite_autoindex_marketing_email_logs_1 marketing_email_logs

index sqlite_autoindex_marketing_email_templates_1 marketing_email_templates

index sqlite_autoindex_marketing_templates_1 marketing_templates

index sqlite_autoindex_media_assets_1 media_assets

index sqlite_autoindex_message_attachments_1 message_attachments

index sqlite_autoindex_messages_1 messages

index sqlite_autoindex_pricing_modifiers_1 pricing_modifiers

index sqlite_autoindex_pricing_rule_sets_1 pricing_rule_sets

index sqlite_autoindex_pricing_rules_1 pricing_rules

index sqlite_autoindex_project_meta_1 project_meta

index sqlite_autoindex_properties_1 properties

index sqlite_autoindex_rate_plans_1 rate_plans

index sqlite_autoindex_registry_presentations_1 registry_presentations

index sqlite_autoindex_registry_units_1 registry_units

index sqlite_autoindex_settings_1 settings

index sqlite_autoindex_stays_1 stays

index sqlite_autoindex_travelers_1 travelers

index sqlite_autoindex_user_settings_1 user_settings

index sqlite_autoindex_web_sites_1 web_sites

index sqlite_autoindex_websites_1 websites

table accounting_movements accounting_movements
CREATE TABLE accounting_movements (
  id TEXT PRIMARY KEY,
  date TEXT,
  type TEXT,
  category TEXT,
  concept TEXT,
  apartment_id TEXT,
  reservation_id TEXT,
  traveler_id TEXT,
  platform TEXT,
  supplier TEXT,
  amount_gross REAL,
  commission REAL,
  vat REAL,
  amount_net REAL,
  payment_method TEXT,
  accounting_bucket TEXT,
  import_hash TEXT,
  import_batch_id TEXT,
  receipt_blob TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  movement_key TEXT,
  project_id TEXT,
  property_id TEXT,
  check_in TEXT,
  check_out TEXT,
  guests INTEGER,
  pax_adults INTEGER,
  pax_children INTEGER,
  pax_infants INTEGER,
  payment_id TEXT,
  source_event_type TEXT,
  event_state TEXT,
  ical_uid TEXT,
  connection_id TEXT,
  raw_summary TEXT,
  raw_description TEXT,
  deleted_at INTEGER
)
table ai_audit_logs ai_audit_logs
CREATE TABLE ai_audit_logs (
  id TEXT PRIMARY KEY,
  conversation_id TEXT,
  input_context_hash TEXT,
  suggested_response TEXT,
  user_action TEXT,
  final_text_length INTEGER,
  latency_ms INTEGER,
  created_at INTEGER
)
table ai_facts ai_facts
CREATE TABLE ai_facts (
  id TEXT PRIMARY KEY,
  property_id TEXT,
  apartment_id TEXT,
  category TEXT,
  key TEXT,
  value TEXT,
  is_internal INTEGER DEFAULT 0,
  updated_at INTEGER,
  FOREIGN KEY (property_id) REFERENCES properties(id) ON DELETE CASCADE
)
table ai_personas ai_personas
CREATE TABLE ai_personas (
  id TEXT PRIMARY KEY,
  name TEXT,
  system_instruction TEXT,
  is_active INTEGER,
  created_at INTEGER
)
table apartment_nightly_rates apartment_nightly_rates
CREATE TABLE apartment_nightly_rates (
  apartment_id TEXT,
  date TEXT,
  price REAL,
  min_nights INTEGER,
  short_stay_mode TEXT,
  surcharge_type TEXT,
  surcharge_value REAL,
  UNIQUE (apartment_id, date)
)
table apartment_pricing_defaults apartment_pricing_defaults
CREATE TABLE apartment_pricing_defaults (
  apartment_id TEXT PRIMARY KEY,
  currency TEXT DEFAULT 'EUR',
  base_price REAL,
  default_min_nights INTEGER DEFAULT 1,
  short_stay_mode TEXT DEFAULT 'ALLOWED',
  surcharge_type TEXT DEFAULT 'PERCENT',
  surcharge_value REAL DEFAULT 0
)
table apartments apartments
CREATE TABLE apartments (
  id TEXT PRIMARY KEY,
  property_id TEXT,
  name TEXT,
  color TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  project_id TEXT,
  is_active INTEGER DEFAULT 1,
  deleted_at INTEGER,
  ical_export_token TEXT,
  ical_out_url TEXT,
  ical_last_publish INTEGER,
  ical_event_count INTEGER,
  public_base_price REAL,
  currency TEXT DEFAULT 'EUR'
)
table booking_locators booking_locators
CREATE TABLE booking_locators (
  booking_id TEXT PRIMARY KEY,
  locator TEXT UNIQUE,
  created_at INTEGER
)
table booking_policies booking_policies
CREATE TABLE booking_policies (
  id TEXT PRIMARY KEY,
  scope_type TEXT,
  scope_id TEXT,
  currency TEXT DEFAULT 'EUR',
  payment_mode TEXT,
  deposit_type TEXT,
  deposit_value REAL,
  deposit_due TEXT,
  remaining_due TEXT,
  accepted_methods TEXT,
  require_security_deposit INTEGER,
  security_deposit_amount REAL,
  security_deposit_method TEXT,
  cancellation_policy_type TEXT,
  cancellation_rules TEXT,
  no_show_policy TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  UNIQUE (scope_type, scope_id)
)
table bookings bookings
CREATE TABLE bookings (
  id TEXT PRIMARY KEY,
  property_id TEXT,
  apartment_id TEXT,
  traveler_id TEXT,
  check_in TEXT,
  check_out TEXT,
  status TEXT,
  total_price REAL,
  guests INTEGER DEFAULT 1,
  source TEXT,
  external_ref TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  conflict_detected INTEGER DEFAULT 0,
  linked_event_id TEXT,
  rate_plan_id TEXT,
  summary TEXT,
  guest_name TEXT,
  booking_key TEXT,
  project_id TEXT,
  ota TEXT,
  locator TEXT,
  field_sources TEXT,
  deleted_at INTEGER,
  pax_total INTEGER,
  pax_adults INTEGER,
  pax_children INTEGER,
  pax_infants INTEGER,
  event_kind TEXT,
  event_origin TEXT,
  event_state TEXT,
  connection_id TEXT,
  ical_uid TEXT,
  raw_summary TEXT,
  raw_description TEXT,
  payments_json TEXT,
  provisional_id TEXT,
  enrichment_status TEXT,
  policy_snapshot TEXT,
  deposit_paid_at INTEGER,
  remaining_paid_at INTEGER,
  payment_status TEXT,
  payment_notes TEXT,
  needs_details INTEGER DEFAULT 0
)
table bookings_price_snapshot bookings_price_snapshot
CREATE TABLE bookings_price_snapshot (
  booking_id TEXT PRIMARY KEY,
  snapshot_json TEXT,
  created_at INTEGER,
  FOREIGN KEY (booking_id) REFERENCES bookings(id) ON DELETE CASCADE
)
table calendar_events calendar_events
CREATE TABLE calendar_events (
  id TEXT PRIMARY KEY,
  connection_id TEXT,
  external_uid TEXT,
  property_id TEXT,
  apartment_id TEXT,
  start_date TEXT,
  end_date TEXT,
  status TEXT,
  summary TEXT,
  description TEXT,
  raw_data TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  booking_id TEXT,
  project_id TEXT,
  ical_uid TEXT,
  event_kind TEXT DEFAULT 'BOOKING',
  event_state TEXT DEFAULT 'confirmed',
  source_type TEXT,
  confidence REAL
)
table cancellation_policies cancellation_policies
CREATE TABLE cancellation_policies (
  id TEXT PRIMARY KEY,
  property_id TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  rules_json TEXT NOT NULL,
  created_at INTEGER,
  updated_at INTEGER,
  FOREIGN KEY (property_id) REFERENCES properties(id) ON DELETE CASCADE
)
table channel_connections channel_connections
CREATE TABLE channel_connections (
  id TEXT PRIMARY KEY,
  apartment_id TEXT,
  channel_name TEXT,
  alias TEXT,
  ical_url TEXT,
  last_sync INTEGER,
  last_status TEXT,
  sync_log TEXT,
  created_at INTEGER,
  connection_type TEXT DEFAULT 'ICAL',
  priority INTEGER DEFAULT 0,
  content_hash TEXT,
  enabled INTEGER DEFAULT 1,
  http_etag TEXT,
  http_last_modified TEXT,
  force_direct INTEGER DEFAULT 0,
  FOREIGN KEY (apartment_id) REFERENCES apartments(id) ON DELETE CASCADE
)
table channel_reconcile_marks channel_reconcile_marks
CREATE TABLE channel_reconcile_marks (
  id TEXT PRIMARY KEY,
  mark TEXT,
  conflicts INTEGER
)
table checkin_requests checkin_requests
CREATE TABLE checkin_requests (
  id TEXT PRIMARY KEY,
  booking_id TEXT,
  status TEXT,
  locator TEXT,
  token TEXT,
  sent_at INTEGER,
  completed_at INTEGER,
  created_at INTEGER,
  project_id TEXT
)
table checkin_tokens checkin_tokens
CREATE TABLE checkin_tokens (
  booking_id TEXT PRIMARY KEY,
  token TEXT UNIQUE,
  created_at INTEGER
)
table cleaning_task_photos cleaning_task_photos
CREATE TABLE cleaning_task_photos (
  id TEXT PRIMARY KEY,
  task_id TEXT,
  media_id TEXT,
  created_at INTEGER
)
table cleaning_tasks cleaning_tasks
CREATE TABLE cleaning_tasks (
  id TEXT PRIMARY KEY,
  apartment_id TEXT,
  booking_id TEXT,
  due_date TEXT,
  status TEXT,
  assigned_to TEXT,
  notes TEXT,
  checklist_state_json TEXT,
  completed_at INTEGER,
  signature_name TEXT,
  created_at INTEGER,
  updated_at INTEGER
)
table cleaning_templates cleaning_templates
CREATE TABLE cleaning_templates (
  id TEXT PRIMARY KEY,
  property_id TEXT,
  title TEXT,
  items_json TEXT,
  created_at INTEGER
)
table communication_accounts communication_accounts
CREATE TABLE communication_accounts (
  id TEXT PRIMARY KEY,
  name TEXT,
  type TEXT,
  property_id TEXT,
  config_json TEXT,
  is_active INTEGER,
  created_at INTEGER
)
table conversations conversations
CREATE TABLE conversations (
  id TEXT PRIMARY KEY,
  traveler_id TEXT NOT NULL,
  booking_id TEXT,
  property_id TEXT,
  subject TEXT,
  status TEXT DEFAULT 'OPEN',
  last_message_at INTEGER,
  last_message_preview TEXT,
  unread_count INTEGER DEFAULT 0,
  tags_json TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  last_message_direction TEXT,
  FOREIGN KEY (traveler_id) REFERENCES travelers(id) ON DELETE CASCADE
)
table coupons coupons
CREATE TABLE coupons (
  id TEXT PRIMARY KEY,
  code TEXT,
  discount_type TEXT,
  discount_value REAL,
  expiration_date TEXT,
  status TEXT,
  created_at INTEGER,
  project_id TEXT
)
table fees fees
CREATE TABLE fees (
  id TEXT PRIMARY KEY,
  property_id TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  charge_mode TEXT NOT NULL,
  amount_cents INTEGER NOT NULL,
  vat_percent REAL DEFAULT 0,
  enabled INTEGER DEFAULT 1,
  created_at INTEGER,
  updated_at INTEGER,
  FOREIGN KEY (property_id) REFERENCES properties(id) ON DELETE CASCADE
)
table fiscal_profile fiscal_profile
CREATE TABLE fiscal_profile (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  tipo_fiscal TEXT,
  nombre_razon_social TEXT,
  nif_cif TEXT,
  domicilio_fiscal TEXT,
  provincia TEXT,
  email TEXT,
  telefono TEXT,
  regimen_iva TEXT,
  iva_defecto REAL
)
table maintenance_issues maintenance_issues
CREATE TABLE maintenance_issues (
  id TEXT PRIMARY KEY,
  apartment_id TEXT NOT NULL,
  title TEXT,
  description TEXT,
  priority TEXT,
  status TEXT,
  created_at INTEGER,
  created_by TEXT,
  assigned_to TEXT,
  resolved_at INTEGER,
  resolution_notes TEXT,
  signature_name TEXT,
  photos_json TEXT
)
table maintenance_photos maintenance_photos
CREATE TABLE maintenance_photos (
  id TEXT PRIMARY KEY,
  issue_id TEXT,
  media_id TEXT,
  created_at INTEGER
)
table marketing_campaigns marketing_campaigns
CREATE TABLE marketing_campaigns (
  id TEXT PRIMARY KEY,
  type TEXT,
  name TEXT,
  automation_level TEXT,
  template_id TEXT,
  email_template_id TEXT,
  enabled INTEGER,
  config_json TEXT,
  created_at INTEGER,
  project_id TEXT
)
table marketing_email_logs marketing_email_logs
CREATE TABLE marketing_email_logs (
  id TEXT PRIMARY KEY,
  campaign_id TEXT,
  to_email TEXT,
  status TEXT,
  error_message TEXT,
  created_at INTEGER,
  project_id TEXT
)
table marketing_email_templates marketing_email_templates
CREATE TABLE marketing_email_templates (
  id TEXT PRIMARY KEY,
  name TEXT,
  template_spec_json TEXT,
  created_at INTEGER,
  updated_at INTEGER
)
table marketing_templates marketing_templates
CREATE TABLE marketing_templates (
  id TEXT PRIMARY KEY,
  name TEXT,
  subject TEXT,
  body TEXT,
  created_at INTEGER
)
table media_assets media_assets
CREATE TABLE media_assets (
  id TEXT PRIMARY KEY,
  site_id TEXT,
  filename TEXT,
  mime_type TEXT,
  size INTEGER,
  data_base64 TEXT,
  width INTEGER,
  height INTEGER,
  created_at INTEGER
)
table message_attachments message_attachments
CREATE TABLE message_attachments (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL,
  file_name TEXT,
  file_type TEXT,
  file_size INTEGER,
  local_path TEXT,
  created_at INTEGER,
  FOREIGN KEY (message_id) REFERENCES messages(id) ON DELETE CASCADE
)
table messages messages
CREATE TABLE messages (
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  account_id TEXT,
  external_id TEXT,
  direction TEXT,
  channel TEXT,
  status TEXT,
  body TEXT,
  content_type TEXT DEFAULT 'text/plain',
  error_message TEXT,
  metadata_json TEXT,
  created_at INTEGER,
  scheduled_at INTEGER,
  sent_at INTEGER,
  read_at INTEGER,
  retry_count INTEGER DEFAULT 0,
  last_attempt_at INTEGER DEFAULT 0,
  FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE
)
table pricing_modifiers pricing_modifiers
CREATE TABLE pricing_modifiers (
  id TEXT PRIMARY KEY,
  property_id TEXT NOT NULL,
  unit_id TEXT,
  rate_plan_id TEXT,
  type TEXT NOT NULL,
  condition_json TEXT NOT NULL,
  apply_json TEXT NOT NULL,
  enabled INTEGER DEFAULT 1,
  priority INTEGER DEFAULT 50,
  created_at INTEGER,
  updated_at INTEGER,
  FOREIGN KEY (property_id) REFERENCES properties(id) ON DELETE CASCADE
)
table pricing_rule_sets pricing_rule_sets
CREATE TABLE pricing_rule_sets (
  id TEXT PRIMARY KEY,
  unit_id TEXT NOT NULL,
  status TEXT DEFAULT 'draft',
  version INTEGER DEFAULT 1,
  hash TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  rate_plan_id TEXT,
  FOREIGN KEY (unit_id) REFERENCES apartments(id) ON DELETE CASCADE
)
table pricing_rules pricing_rules
CREATE TABLE pricing_rules (
  id TEXT PRIMARY KEY,
  rule_set_id TEXT NOT NULL,
  type TEXT,
  priority INTEGER,
  payload TEXT,
  enabled INTEGER DEFAULT 1,
  updated_at INTEGER,
  FOREIGN KEY (rule_set_id) REFERENCES pricing_rule_sets(id) ON DELETE CASCADE
)
table project_meta project_meta
CREATE TABLE project_meta (
  id TEXT PRIMARY KEY,
  name TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  deleted_at INTEGER
)
table properties properties
CREATE TABLE properties (
  id TEXT PRIMARY KEY,
  name TEXT,
  description TEXT,
  color TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  project_id TEXT,
  is_active INTEGER DEFAULT 1,
  timezone TEXT DEFAULT 'Europe/Madrid',
  currency TEXT DEFAULT 'EUR',
  web_calendar_enabled INTEGER DEFAULT 0,
  public_token TEXT,
  allowed_origins_json TEXT,
  show_prices INTEGER DEFAULT 0,
  max_range_days INTEGER DEFAULT 365,
  last_published_at INTEGER,
  location TEXT,
  logo TEXT,
  phone TEXT,
  email TEXT,
  deleted_at INTEGER
)
table rate_plans rate_plans
CREATE TABLE rate_plans (
  id TEXT PRIMARY KEY,
  apartment_id TEXT NOT NULL,
  cancellation_policy_id TEXT NOT NULL,
  name TEXT NOT NULL,
  is_active INTEGER DEFAULT 1,
  price_modifier_type TEXT NOT NULL,
  price_modifier_value REAL DEFAULT 0,
  created_at INTEGER,
  updated_at INTEGER,
  FOREIGN KEY (apartment_id) REFERENCES apartments(id) ON DELETE CASCADE,
  FOREIGN KEY (cancellation_policy_id) REFERENCES cancellation_policies(id)
)
table registry_presentations registry_presentations
CREATE TABLE registry_presentations (
  id TEXT PRIMARY KEY,
  registry_unit_id TEXT,
  tipo_tramite TEXT,
  ejercicio_fiscal INTEGER,
  fecha_presentacion TEXT,
  estado TEXT,
  csv_acuse TEXT,
  xbrl_blob TEXT,
  observaciones TEXT,
  created_at INTEGER
)
table registry_units registry_units
CREATE TABLE registry_units (
  id TEXT PRIMARY KEY,
  apartment_id TEXT,
  referencia_catastral TEXT,
  licencia_turistica TEXT,
  identificador_registral TEXT,
  direccion_completa TEXT,
  municipio TEXT,
  provincia TEXT,
  codigo_postal TEXT,
  titularidad TEXT,
  estado_tramitacion TEXT,
  numero_registro_oficial TEXT,
  fecha_solicitud TEXT,
  fecha_resolucion TEXT,
  notas_internas TEXT,
  updated_at INTEGER,
  FOREIGN KEY (apartment_id) REFERENCES apartments(id) ON DELETE CASCADE
)
table settings settings
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT,
  updated_at INTEGER
)
table stays stays
CREATE TABLE stays (
  id TEXT PRIMARY KEY,
  traveler_id TEXT,
  apartment_id TEXT,
  check_in TEXT,
  check_out TEXT,
  source TEXT,
  import_batch_id TEXT,
  created_at INTEGER,
  project_id TEXT
)
table travelers travelers
CREATE TABLE travelers (
  id TEXT PRIMARY KEY,
  nombre TEXT,
  apellidos TEXT,
  tipo_documento TEXT,
  documento TEXT,
  fecha_nacimiento TEXT,
  telefono TEXT,
  email TEXT,
  nacionalidad TEXT,
  provincia TEXT,
  cp TEXT,
  localidad TEXT,
  direccion TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  project_id TEXT,
  traveler_key TEXT,
  needs_document INTEGER DEFAULT 0,
  total_stays INTEGER DEFAULT 0,
  last_checkout TEXT
)
table user_settings user_settings
CREATE TABLE user_settings (
  id TEXT PRIMARY KEY DEFAULT 'default',
  business_name TEXT,
  business_description TEXT,
  fiscal_name TEXT,
  fiscal_id TEXT,
  fiscal_type TEXT,
  fiscal_address TEXT,
  fiscal_city TEXT,
  fiscal_postal_code TEXT,
  fiscal_country TEXT DEFAULT 'España',
  owners_json TEXT,
  contact_email TEXT,
  accountant_email TEXT,
  technical_channel_email TEXT,
  contact_phone TEXT,
  contact_website TEXT,
  social_instagram TEXT,
  social_facebook TEXT,
  social_tiktok TEXT,
  social_x TEXT,
  social_youtube TEXT,
  default_currency TEXT DEFAULT 'EUR',
  default_timezone TEXT DEFAULT 'Europe/Madrid',
  date_format TEXT DEFAULT 'DD/MM/YYYY',
  personal_email TEXT,
  technical_reservations_email TEXT,
  allow_manual_completion INTEGER DEFAULT 1,
  enable_minimal_bookings_from_ical INTEGER DEFAULT 0,
  require_details_to_close INTEGER DEFAULT 0,
  hold_minutes INTEGER DEFAULT 15,
  email_outgoing_from TEXT,
  smtp_host TEXT,
  smtp_port INTEGER,
  smtp_user TEXT,
  smtp_pass TEXT,
  smtp_secure INTEGER DEFAULT 0,
  marketing_send_mode TEXT DEFAULT 'manual',
  ui_scale REAL DEFAULT 1.0,
  cloudflare_worker_url TEXT,
  cloudflare_admin_api_key TEXT,
  webdav_url TEXT,
  webdav_user TEXT,
  webdav_pass TEXT,
  webdav_sync_enabled INTEGER DEFAULT 0,
  created_at INTEGER,
  updated_at INTEGER
)
table web_sites web_sites
CREATE TABLE web_sites (
  id TEXT PRIMARY KEY,
  property_id TEXT,
  name TEXT,
  subdomain TEXT,
  template_slug TEXT,
  plan_type TEXT,
  primary_domain TEXT,
  public_token TEXT,
  is_published INTEGER DEFAULT 0,
  theme_config TEXT,
  seo_title TEXT,
  seo_description TEXT,
  sections_json TEXT,
  booking_config TEXT,
  property_ids_json TEXT,
  allowed_origins_json TEXT,
  features_json TEXT,
  config_json TEXT,
  slug TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  deleted_at INTEGER
)
table websites websites
CREATE TABLE websites (
  id TEXT PRIMARY KEY,
  name TEXT,
  subdomain TEXT,
  custom_domain TEXT,
  status TEXT,
  theme_config TEXT,
  seo_title TEXT,
  seo_description TEXT,
  sections_json TEXT,
  booking_config TEXT,
  property_ids_json TEXT,
  created_at INTEGER,
  updated_at INTEGER
)