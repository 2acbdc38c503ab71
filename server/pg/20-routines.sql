-- The suite's stored routines as server functions. An Oracle routine SCHEMA.PACKAGE.NAME
-- is the function schema.package_name (VELOR_FIS.PKG_CONTA_CONTABIL.NIVEL is
-- velor_fis.pkg_conta_contabil_nivel); SCHEMA.NAME is schema.name. Procedures are
-- functions returning void, except on-line posting, a procedure that ends its own
-- transaction. Errors carry Oracle texts ("ORA-20100: CTB_ONLINE ...").
--
-- Session contract: a client calls SELECT velor.abre_sessao() once, right after it
-- connects. It checks the user, sets the session's search path and date style and
-- creates the session-private objects as temporary tables, so two connections never see
-- each other's rows:
--   VELOR.VELOR_SESSION                     pg_temp.velor_session
--   VELOR.CLAUSULA_IN                       pg_temp.clausula_in
--   VELOR_FIS.INCONSISTENCIA_CONTABILIZACAO pg_temp.inconsistencia_contabilizacao
--   VELOR.EMPRESAS_PERMITIDAS               pg_temp.empresas_permitidas (a view)
-- Oracle's USER is upper(session_user); the current company of PKG_VELOR is the
-- session setting velor.empresa.
-- A read-only server (a hot standby, or a session whose transactions only read) cannot
-- make temporary tables: there the session's rows are JSON in the session settings
-- velor.sessao_<table>, read through the views velor.sessao_<table> and added through
-- velor.sessao_insere('<table>', json row); clients find out which with
-- velor.sessao_somente_leitura().

-- --- session ---

-- Whether the login is a user of the system, and the companies it may see; they read the
-- user tables for logins that have no grant on them.
CREATE FUNCTION velor.usuario_registrado() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
  SELECT EXISTS (SELECT 1 FROM velor.usuario WHERE usuario = upper(session_user))
$$;
CREATE FUNCTION velor.empresas_do_usuario() RETURNS SETOF bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog AS $$
  SELECT codigo_empresa FROM velor.usuario_empresa WHERE usuario = upper(session_user)
$$;

CREATE FUNCTION velor.sessao_somente_leitura() RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT pg_is_in_recovery() OR current_setting('transaction_read_only')::boolean
$$;

CREATE FUNCTION velor.abre_sessao() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT velor.usuario_registrado() THEN
    RAISE EXCEPTION 'ORA-01017: nome de usuário/senha inválido; logon negado (%)',
      upper(session_user);
  END IF;
  PERFORM set_config('search_path', 'public, oracle', false);
  PERFORM set_config('datestyle', 'ISO, DMY', false);
  -- The module's statements are reports over a month: compiling them costs more than it
  -- saves.
  PERFORM set_config('jit', 'off', false);
  IF velor.sessao_somente_leitura() THEN
    RETURN;  -- the velor.sessao_* views stand for the temporary tables
  END IF;
  CREATE TEMP TABLE IF NOT EXISTS velor_session(
    name varchar COLLATE "C",
    c_value varchar COLLATE "C",
    n_value numeric);
  CREATE TEMP TABLE IF NOT EXISTS clausula_in(
    chave integer,
    numero numeric,
    data timestamp(0),
    caracter varchar COLLATE "C");
  CREATE INDEX IF NOT EXISTS clausula_in_chave ON pg_temp.clausula_in(chave, numero);
  CREATE TEMP TABLE IF NOT EXISTS inconsistencia_contabilizacao(
    codigo_empresa numeric,
    data timestamp(0),
    chave numeric,
    especie varchar COLLATE "C",
    documento varchar COLLATE "C",
    descricao_erro varchar COLLATE "C");
  -- Left by the last refused posting, for grava_inconsistencia.
  CREATE TEMP TABLE IF NOT EXISTS inconsistencia_pendente(
    ordem integer,
    codigo_empresa numeric,
    data timestamp(0),
    chave numeric,
    especie varchar COLLATE "C",
    documento varchar COLLATE "C",
    descricao_erro varchar COLLATE "C");
  CREATE OR REPLACE TEMP VIEW empresas_permitidas AS
    SELECT e AS codigo_empresa FROM velor.empresas_do_usuario() e;
  -- The session may switch to VELOR_USER (velor.set_role) and keeps its own tables.
  GRANT SELECT, INSERT, UPDATE, DELETE ON pg_temp.velor_session, pg_temp.clausula_in,
    pg_temp.inconsistencia_contabilizacao, pg_temp.inconsistencia_pendente TO velor_user;
  GRANT SELECT ON pg_temp.empresas_permitidas TO velor_user;
END
$$;

-- The session's rows on a read-only server (see the session contract above).
CREATE FUNCTION velor.sessao_linhas(p_tabela text) RETURNS json
LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('velor.sessao_' || p_tabela, true), ''), '[]')::json
$$;
CREATE VIEW velor.sessao_velor_session AS
  SELECT r.name COLLATE "C" AS name, r.c_value COLLATE "C" AS c_value, r.n_value
    FROM json_to_recordset(velor.sessao_linhas('velor_session'))
      AS r(name varchar, c_value varchar, n_value numeric);
CREATE VIEW velor.sessao_clausula_in AS
  SELECT r.chave, r.numero, r.data, r.caracter COLLATE "C" AS caracter
    FROM json_to_recordset(velor.sessao_linhas('clausula_in'))
      AS r(chave integer, numero numeric, data timestamp(0), caracter varchar);
CREATE VIEW velor.sessao_inconsistencia_contabilizacao AS
  SELECT r.codigo_empresa, r.data, r.chave, r.especie COLLATE "C" AS especie,
         r.documento COLLATE "C" AS documento, r.descricao_erro COLLATE "C" AS descricao_erro
    FROM json_to_recordset(velor.sessao_linhas('inconsistencia_contabilizacao'))
      AS r(codigo_empresa numeric, data timestamp(0), chave numeric, especie varchar,
           documento varchar, descricao_erro varchar);
CREATE VIEW velor.sessao_empresas_permitidas AS
  SELECT e AS codigo_empresa FROM velor.empresas_do_usuario() e;
GRANT SELECT ON velor.sessao_velor_session, velor.sessao_clausula_in,
  velor.sessao_inconsistencia_contabilizacao, velor.sessao_empresas_permitidas TO PUBLIC;

-- Replaces the rows of a session table by the JSON array P_LINHAS.
CREATE FUNCTION velor.sessao_grava(p_tabela text, p_linhas json) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM set_config('velor.sessao_' || p_tabela, coalesce(p_linhas, '[]')::text, false);
END
$$;

-- Adds the row P_LINHA (column => value as text) to a session table; the table's view
-- reads it back at once, so a value of the wrong type fails here.
CREATE FUNCTION velor.sessao_insere(p_tabela text, p_linha json) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_tabela NOT IN ('velor_session', 'clausula_in', 'inconsistencia_contabilizacao') THEN
    RAISE EXCEPTION 'ORA-00942: a tabela ou view não existe (%)', p_tabela;
  END IF;
  PERFORM velor.sessao_grava(p_tabela, (SELECT json_agg(l) FROM (
    SELECT json_array_elements(velor.sessao_linhas(p_tabela)) AS l
    UNION ALL SELECT p_linha) t));
  EXECUTE format('SELECT count(*) FROM velor.%I', 'sessao_' || p_tabela);
END
$$;

-- --- role ---

CREATE FUNCTION velor.confere_senha_funcao(p_funcao text, p_senha text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT coalesce((SELECT s.senha_hash = public.crypt(p_senha, s.senha_hash)
                     FROM velor.senha_funcao s
                    WHERE s.funcao = upper(p_funcao) AND p_senha IS NOT NULL), false)
$$;

-- Stores the password of a role (owner only): a bcrypt hash, never the text.
CREATE FUNCTION velor.define_senha_funcao(p_funcao text, p_senha text) RETURNS void
LANGUAGE sql SET search_path = pg_catalog, public AS $$
  INSERT INTO velor.senha_funcao(funcao, senha_hash)
  VALUES (upper(p_funcao), public.crypt(p_senha, public.gen_salt('bf', 8)))
  ON CONFLICT (funcao) DO UPDATE SET senha_hash = excluded.senha_hash
$$;
REVOKE ALL ON FUNCTION velor.define_senha_funcao(text, text) FROM PUBLIC;

-- SET ROLE VELOR_USER IDENTIFIED BY password.
CREATE FUNCTION velor.set_role(p_funcao text, p_senha text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF upper(p_funcao) <> 'VELOR_USER'
     OR NOT pg_has_role(session_user, 'velor_user', 'MEMBER') THEN
    RAISE EXCEPTION 'ORA-01924: a função ''%'' não foi concedida ou não existe', upper(p_funcao);
  END IF;
  IF NOT velor.confere_senha_funcao('VELOR_USER', p_senha) THEN
    RAISE EXCEPTION 'ORA-01979: senha ausente ou inválida para a função ''VELOR_USER''';
  END IF;
  SET ROLE velor_user;
END
$$;

-- --- VELOR.PKG_VELOR, VELOR.SET_NLS_PARAMETERS ---

CREATE FUNCTION velor.pkg_velor_get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT nullif(current_setting('velor.empresa', true), '')::numeric
$$;

CREATE FUNCTION velor.pkg_velor_set_empresa(p_empresa numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_empresa IS NOT NULL AND p_empresa <> trunc(p_empresa) THEN
    RAISE EXCEPTION 'ORA-20100: código de empresa inválido';
  END IF;
  PERFORM set_config('velor.empresa', coalesce(trunc(p_empresa)::text, ''), false);
END
$$;

-- The same from a text, read as the session's NLS does (decimal comma or point).
CREATE FUNCTION velor.pkg_velor_set_empresa(p_empresa text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v text := btrim(p_empresa);
BEGIN
  IF v IS NULL OR v = '' THEN
    PERFORM velor.pkg_velor_set_empresa(NULL::numeric);
  ELSIF v !~ '^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$' THEN
    RAISE EXCEPTION 'ORA-01722: número inválido (''%'')', p_empresa;
  ELSE
    PERFORM velor.pkg_velor_set_empresa(replace(v, ',', '.')::numeric);
  END IF;
END
$$;

CREATE FUNCTION velor.set_nls_parameters() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM set_config('velor.nls', 'S', false);
  PERFORM set_config('datestyle', 'ISO, DMY', false);
END
$$;

-- --- VELOR.PKG_ERRO ---

-- The user-facing text of a raw error message; never NULL. The same rule as the embedded
-- engine's (server/Routines.cpp):
--  1. A row matches when the message contains its code and its key words (each when set;
--     ASCII letters without regard to case). The best row has the most of the two set,
--     then the longest code plus key words (in bytes), then the lowest id.
--  2. In its text "{codigo}" becomes the message's first ORA-nnnnn or PLS-nnnnn (empty
--     without one) and "{detalhe}" the message without that code when it leads it.
--  3. No row: 'Erro do banco de dados ({codigo}): {detalhe}' with a code, else the
--     message itself; both trimmed.
--  4. A NULL or blank message: 'Erro sem descrição.'.
CREATE FUNCTION velor.pkg_erro_mensagem_erro(p_mensagem text) RETURNS varchar
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_ws constant text := E' \t\r\n\f\v';
  v_msg text := btrim(coalesce(p_mensagem, ''), v_ws);
  v_upper text;
  v_code text;
  v_detail text;
  v_text text;
BEGIN
  IF v_msg = '' THEN
    RETURN 'Erro sem descrição.';
  END IF;
  v_code := (regexp_match(v_msg, '(?:[Oo][Rr][Aa]|[Pp][Ll][Ss])-[0-9]{5}'))[1];
  v_detail := v_msg;
  IF v_code IS NOT NULL AND strpos(v_msg, v_code) = 1 THEN
    v_detail := substr(v_msg, 10);
    IF left(v_detail, 1) = ':' THEN
      v_detail := substr(v_detail, 2);
    END IF;
    v_detail := btrim(v_detail, v_ws);
  END IF;
  v_upper := upper(v_msg COLLATE "C");
  SELECT m.mensagem INTO v_text
    FROM velor.mensagem_erro m,
         LATERAL (SELECT upper(btrim(coalesce(m.codigo_erro, ''), v_ws) COLLATE "C") AS codigo,
                         upper(btrim(coalesce(m.palavra_chave, ''), v_ws) COLLATE "C") AS chave) k
   WHERE (k.codigo <> '' OR k.chave <> '')
     AND (k.codigo = '' OR strpos(v_upper, k.codigo) > 0)
     AND (k.chave = '' OR strpos(v_upper, k.chave) > 0)
   ORDER BY (k.codigo <> '')::int + (k.chave <> '')::int DESC,
            octet_length(k.codigo) + octet_length(k.chave) DESC,
            m.id_mensagem
   LIMIT 1;
  IF NOT FOUND THEN
    v_text := CASE WHEN v_code IS NULL THEN '{detalhe}'
                   ELSE 'Erro do banco de dados ({codigo}): {detalhe}' END;
  END IF;
  RETURN replace(replace(v_text, '{codigo}', coalesce(v_code, '')), '{detalhe}', v_detail);
END
$$;

-- --- VELOR_FIS.PKG_CONTA_CONTABIL ---

-- Level of a classification: 1 at the top, one more per dot.
CREATE FUNCTION velor_fis.pkg_conta_contabil_nivel(p_classificacao text) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN p_classificacao = '' THEN NULL
              ELSE length(p_classificacao) - length(replace(p_classificacao, '.', '')) + 1 END
$$;

-- Characters of the alphabetical sort prefix: up to and including the last dot.
CREATE FUNCTION velor_fis.pkg_conta_contabil_classificacao(p_classificacao text) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN strpos(p_classificacao, '.') = 0 THEN 0
              ELSE length(p_classificacao) - strpos(reverse(p_classificacao), '.') + 1 END
$$;

-- 1 when the account has sub-accounts (classification followed by a dot, same company).
-- The key is compared as a BIGINT so that its index serves: compared as a NUMERIC, every
-- call would read the whole chart.
CREATE FUNCTION velor_fis.pkg_conta_contabil_possui_filhos(p_conta numeric) RETURNS integer
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN p_conta IS NULL THEN NULL
              ELSE coalesce((SELECT 1
                               FROM velor_fis.conta_contabil c
                              WHERE c.codigo_conta_contabil = p_conta::bigint
                                AND p_conta = trunc(p_conta)
                                AND EXISTS (SELECT 1
                                              FROM velor_fis.conta_contabil f
                                             WHERE f.codigo_empresa = c.codigo_empresa
                                               AND f.classificacao > c.classificacao || '.'
                                               AND f.classificacao < c.classificacao || '/')), 0)
         END
$$;

-- SALDO_ANTERIOR(account, first day, branch id + 1, NULL, NULL, NULL): the account's own
-- balance (debit positive) for that branch over all days before the first day. One seek
-- on the running balances: the last day with movement before the first day.
CREATE FUNCTION velor_fis.pkg_conta_contabil_saldo_anterior(
    p_conta numeric, p_data timestamp, p_filial numeric,
    p_4 text DEFAULT NULL, p_5 text DEFAULT NULL, p_6 text DEFAULT NULL) RETURNS numeric
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN p_conta IS NULL OR p_data IS NULL OR p_filial IS NULL THEN NULL
              ELSE coalesce((SELECT s.saldo
                               FROM velor_fis.saldo_acumulado s
                              WHERE s.codigo_conta_contabil = p_conta::bigint
                                AND s.filial = p_filial::bigint
                                AND s.dia < p_data::date
                              ORDER BY s.dia DESC
                              LIMIT 1), 0.00)
         END
$$;

-- SALDO_ANTERIOR_FILIAIS(account, first day, key): SALDO_ANTERIOR summed over the branches
-- whose ids the key list holds under the key: each listed branch of the table of branches
-- (argument id + 1) and the head office (argument 1) when 0 is listed.
CREATE FUNCTION velor_fis.pkg_conta_contabil_saldo_anterior_filiais(
    p_conta numeric, p_data timestamp, p_chave numeric) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF p_conta IS NULL OR p_data IS NULL OR p_chave IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN coalesce((SELECT sum(coalesce((SELECT s.saldo
                                          FROM velor_fis.saldo_acumulado s
                                         WHERE s.codigo_conta_contabil = p_conta::bigint
                                           AND s.filial = b.argumento
                                           AND s.dia < p_data::date
                                         ORDER BY s.dia DESC
                                         LIMIT 1), 0.00))
                     FROM (SELECT fi.id_filial::bigint + 1 AS argumento
                             FROM velor_fis.filial fi
                            WHERE fi.id_filial IN (SELECT c.numero FROM pg_temp.clausula_in c
                                                    WHERE c.chave = p_chave)
                           UNION ALL
                           SELECT 1
                            WHERE 0 IN (SELECT c.numero FROM pg_temp.clausula_in c
                                         WHERE c.chave = p_chave)) b), 0.00);
END
$$;

-- The numbers under a key of the session's key list: its temporary table, or on a server
-- that only reads (where the session has none) the rows kept in its settings.
CREATE FUNCTION velor.numeros_chave(p_chave numeric) RETURNS numeric[]
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF to_regclass('pg_temp.clausula_in') IS NULL THEN
    RETURN ARRAY(SELECT c.numero FROM velor.sessao_clausula_in c WHERE c.chave = p_chave);
  END IF;
  RETURN ARRAY(SELECT c.numero FROM pg_temp.clausula_in c WHERE c.chave = p_chave);
END
$$;

-- SALDOS_MESES(first day, last month's first day, head office, key, classification filter,
-- level, closing mode, hiding, order, all rows): the trial balance of every month of a range
-- rolled up the chart, as the embedded engine's table function gives it (server/
-- YearBalances.cpp): one row per listed row of the monthly trial balance (an account up to
-- the level limit, once per activity flag of the accounts of its sub-tree that pass the
-- filter) and month, numbered in the monthly order (LINHA) and by month from 0 (MES); the
-- balance before the month, its debits and credits as the month's trial balance takes them
-- ('S': the journal without origin 9 and without the entries of no origin), its current
-- balance, its daily totals, its closing entries (origin 9), and the account's own
-- postings beside them. Each month opens with the running balance before its first day: one
-- seek per account and branch before the range, then the range's running balances, each
-- counted in the month it opens.
CREATE FUNCTION velor_fis.pkg_conta_contabil_saldos_meses(
    p_data_inicial timestamp, p_data_final timestamp, p_empresa numeric, p_chave numeric,
    p_classificacao text, p_nivel numeric, p_encerramento text, p_sem_movimento text,
    p_ordem text, p_todas text)
RETURNS TABLE(linha bigint, codigo_conta_contabil bigint, conta_ativa_f integer, mes integer,
              saldo_anterior numeric, debito numeric, credito numeric, saldo_atual numeric,
              debito_total numeric, credito_total numeric, debito_encerramento numeric,
              credito_encerramento numeric, saldo_anterior_proprio numeric,
              debito_total_proprio numeric, credito_total_proprio numeric,
              debito_encerramento_proprio numeric, credito_encerramento_proprio numeric)
LANGUAGE plpgsql STABLE AS $$
#variable_conflict use_column
DECLARE
  v_inicio date := date_trunc('month', p_data_inicial)::date;
  v_fim date := date_trunc('month', p_data_final)::date;
  v_ultimo timestamp := date_trunc('month', p_data_final) + interval '1 month - 1 day';
  v_meses integer;
  v_chaves numeric[];
  v_filtro text := nullif(p_classificacao, '');
BEGIN
  IF p_data_inicial IS NULL OR p_data_final IS NULL OR p_empresa IS NULL OR p_chave IS NULL THEN
    RETURN;
  END IF;
  v_meses := ((extract(year FROM v_fim) - extract(year FROM v_inicio)) * 12
              + extract(month FROM v_fim) - extract(month FROM v_inicio))::integer + 1;
  IF v_meses < 1 OR v_meses > 120 THEN
    RAISE EXCEPTION 'ORA-20101: PKG_CONTA_CONTABIL.SALDOS_MESES: período inválido (de 1 a 120 meses)';
  END IF;
  v_chaves := velor.numeros_chave(p_chave);
  RETURN QUERY
  WITH b AS (SELECT f.id_filial + 1 AS argumento
               FROM velor_fis.filial f
              WHERE f.id_filial = ANY (v_chaves)
             UNION ALL
             SELECT 1 WHERE 0 = ANY (v_chaves)),
       plano AS MATERIALIZED (
             SELECT c.codigo_conta_contabil AS codigo, c.classificacao AS cls, c.ativa,
                    c.conta, c.descricao,
                    velor_fis.pkg_conta_contabil_nivel(c.classificacao) AS nivel,
                    (v_filtro IS NULL OR left(c.classificacao, length(v_filtro)) = v_filtro)
                      AS filtrada
               FROM velor_fis.conta_contabil c
              WHERE c.codigo_empresa = p_empresa),
       f AS MATERIALIZED (SELECT plano.codigo FROM plano WHERE plano.filtrada),
       meses AS (SELECT g AS mes FROM generate_series(0, v_meses - 1) g),
       p AS (SELECT f.codigo, b.argumento AS filial, 0 AS mes, NULL::date AS dia,
                    coalesce((SELECT s.saldo
                                FROM velor_fis.saldo_acumulado s
                               WHERE s.codigo_conta_contabil = f.codigo
                                 AND s.filial = b.argumento
                                 AND s.dia < v_inicio
                               ORDER BY s.dia DESC
                               LIMIT 1), 0) AS saldo
               FROM f CROSS JOIN b
             UNION ALL
             SELECT s.codigo_conta_contabil, s.filial,
                    ((extract(year FROM s.dia) - extract(year FROM v_inicio)) * 12
                     + extract(month FROM s.dia) - extract(month FROM v_inicio))::integer + 1,
                    s.dia, s.saldo
               FROM velor_fis.saldo_acumulado s
              WHERE s.dia >= v_inicio
                AND s.dia < v_fim
                AND s.codigo_conta_contabil IN (SELECT f.codigo FROM f)
                AND s.filial IN (SELECT b.argumento FROM b)),
       anterior AS (
             SELECT d.codigo, d.mes, sum(d.variacao) AS variacao
               FROM (SELECT p.codigo, p.mes,
                            p.saldo - lag(p.saldo, 1, 0::numeric)
                              OVER (PARTITION BY p.codigo, p.filial ORDER BY p.mes, p.dia) AS variacao
                       FROM p) d
              GROUP BY d.codigo, d.mes),
       movimento AS (
             SELECT sc.codigo_conta_contabil AS codigo,
                    ((extract(year FROM sc.data) - extract(year FROM v_inicio)) * 12
                     + extract(month FROM sc.data) - extract(month FROM v_inicio))::integer AS mes,
                    sum(sc.total_debito) AS debito, sum(sc.total_credito) AS credito
               FROM velor_fis.saldo_conta sc
              WHERE sc.data BETWEEN v_inicio AND v_ultimo
                AND sc.data <= date_trunc('month', sc.data) + interval '1 month - 1 day'
                AND coalesce(sc.id_filial, 0) = ANY (v_chaves)
                AND sc.codigo_conta_contabil IN (SELECT f.codigo FROM f)
              GROUP BY 1, 2),
       itens AS (
             SELECT l.data, l.origem, i.codigo_conta_contabil, i.tipo, i.valor
               FROM velor_fis.lancamento_contabil l
               JOIN velor_fis.item_lancamento_contabil i
                 ON i.id_lancamento_contabil = l.id_lancamento_contabil
              WHERE p_encerramento = 'S'
                AND l.data BETWEEN v_inicio AND v_ultimo
                AND coalesce(i.id_filial, 0) = ANY (v_chaves)
             UNION ALL
             SELECT l.data, l.origem, i.codigo_conta_contabil, i.tipo, i.valor
               FROM velor_fis.lancamento_contabil l
               JOIN velor_fis.item_lancamento_contabil i
                 ON i.id_lancamento_contabil = l.id_lancamento_contabil
              WHERE p_encerramento IS DISTINCT FROM 'S'
                AND l.origem = 9
                AND l.data BETWEEN v_inicio AND v_ultimo
                AND coalesce(i.id_filial, 0) = ANY (v_chaves)),
       diario AS (
             SELECT it.codigo_conta_contabil AS codigo,
                    ((extract(year FROM it.data) - extract(year FROM v_inicio)) * 12
                     + extract(month FROM it.data) - extract(month FROM v_inicio))::integer AS mes,
                    sum(CASE WHEN it.origem <> 9 AND it.tipo = 'D' THEN it.valor ELSE 0 END) AS debito,
                    sum(CASE WHEN it.origem <> 9 AND it.tipo = 'C' THEN it.valor ELSE 0 END) AS credito,
                    sum(CASE WHEN it.origem = 9 AND it.tipo = 'D' THEN it.valor ELSE 0 END) AS debito_enc,
                    sum(CASE WHEN it.origem = 9 AND it.tipo = 'C' THEN it.valor ELSE 0 END) AS credito_enc
               FROM itens it
              WHERE it.data <= date_trunc('month', it.data) + interval '1 month - 1 day'
              GROUP BY 1, 2),
       proprio AS (
             SELECT g.codigo, g.mes,
                    sum(coalesce(a.variacao, 0)) OVER (PARTITION BY g.codigo ORDER BY g.mes) AS anterior,
                    CASE WHEN p_encerramento = 'S' THEN coalesce(j.debito, 0)
                         ELSE coalesce(m.debito, 0) END AS debito,
                    CASE WHEN p_encerramento = 'S' THEN coalesce(j.credito, 0)
                         ELSE coalesce(m.credito, 0) END AS credito,
                    coalesce(m.debito, 0) AS debito_total,
                    coalesce(m.credito, 0) AS credito_total,
                    coalesce(j.debito_enc, 0) AS debito_enc,
                    coalesce(j.credito_enc, 0) AS credito_enc
               FROM (SELECT f.codigo, meses.mes FROM f CROSS JOIN meses) g
               LEFT JOIN anterior a ON a.codigo = g.codigo AND a.mes = g.mes
               LEFT JOIN movimento m ON m.codigo = g.codigo AND m.mes = g.mes
               LEFT JOIN diario j ON j.codigo = g.codigo AND j.mes = g.mes),
       -- Each account C up to the level limit whose classification begins F's.
       pares AS (
             SELECT c.codigo AS conta, fp.codigo AS sub, coalesce(fp.ativa, 0) AS ativa_f
               FROM plano fp
               JOIN (SELECT DISTINCT length(plano.cls) AS n FROM plano) t ON t.n <= length(fp.cls)
               JOIN plano c ON c.cls = left(fp.cls, t.n)
              WHERE fp.filtrada
                AND (p_nivel IS NULL OR c.nivel <= p_nivel)),
       grupos AS (
             SELECT pr.conta, pr.ativa_f, o.mes,
                    sum(o.anterior) AS anterior, sum(o.debito) AS debito,
                    sum(o.credito) AS credito, sum(o.debito_total) AS debito_total,
                    sum(o.credito_total) AS credito_total, sum(o.debito_enc) AS debito_enc,
                    sum(o.credito_enc) AS credito_enc,
                    coalesce(sum(o.anterior) FILTER (WHERE pr.sub = pr.conta), 0) AS anterior_p,
                    coalesce(sum(o.debito_total) FILTER (WHERE pr.sub = pr.conta), 0) AS debito_p,
                    coalesce(sum(o.credito_total) FILTER (WHERE pr.sub = pr.conta), 0) AS credito_p,
                    coalesce(sum(o.debito_enc) FILTER (WHERE pr.sub = pr.conta), 0) AS debito_enc_p,
                    coalesce(sum(o.credito_enc) FILTER (WHERE pr.sub = pr.conta), 0) AS credito_enc_p
               FROM pares pr
               JOIN proprio o ON o.codigo = pr.sub
              GROUP BY pr.conta, pr.ativa_f, o.mes),
       linhas AS (
             SELECT g.conta, g.ativa_f,
                    bool_or(g.anterior <> 0 OR g.debito <> 0 OR g.credito <> 0) AS movimento
               FROM grupos g
              GROUP BY g.conta, g.ativa_f),
       ordem AS (
             SELECT l.conta, l.ativa_f,
                    row_number() OVER (
                      ORDER BY CASE WHEN p_ordem = 'C' THEN pc.cls
                                    WHEN coalesce(pc.conta, 0) <> 0 AND pc.nivel >= 5
                                         AND NOT EXISTS (
                                               SELECT 1 FROM velor_fis.conta_contabil x
                                                WHERE x.codigo_empresa = p_empresa
                                                  AND x.classificacao > pc.cls || '.'
                                                  AND x.classificacao < pc.cls || '/')
                                    THEN substr(pc.cls, 1, velor_fis.pkg_conta_contabil_classificacao(pc.cls))
                                         || btrim(pc.descricao, ' ')
                                    ELSE pc.cls END,
                               pc.cls, pc.codigo, l.ativa_f DESC) - 1 AS linha
               FROM linhas l
               JOIN plano pc ON pc.codigo = l.conta
              WHERE p_todas = 'S' OR l.movimento
                 OR (p_sem_movimento = 'N' AND l.ativa_f = 1 AND coalesce(pc.ativa, 0) = 1))
  SELECT o.linha, o.conta, o.ativa_f, g.mes, g.anterior, g.debito, g.credito,
         g.anterior + g.debito - g.credito, g.debito_total, g.credito_total, g.debito_enc,
         g.credito_enc, g.anterior_p, g.debito_p, g.credito_p, g.debito_enc_p, g.credito_enc_p
    FROM ordem o
    JOIN grupos g ON g.conta = o.conta AND g.ativa_f = o.ativa_f
   ORDER BY o.linha, g.mes;
END
$$;

-- CONFERE_DIARIO(first day, head office, key[, last month]): the books behind the trial
-- balance of a month, or of every month up to the last month's, against the journal, as the
-- embedded engine's table function gives them (server/JournalProof.cpp): for every account of
-- the head office's chart, every branch of the key (0 for the head office) and every month
-- (MES, from 0), the balance before the month that SALDO_ANTERIOR reads and the month's daily
-- totals, beside the journal's (every origin, debit positive before the month); only the
-- pairs and months where any of the three disagree. The journal's history up to the last
-- month is read once, its items summed per account, branch, period and side. Over a range the
-- balances before the months are compared where they change: one seek per account and branch
-- before the range, the range's running balances, and the journal's sums per period; a
-- difference holds until the next change.
CREATE FUNCTION velor_fis.pkg_conta_contabil_confere_diario(
    p_data timestamp, p_empresa numeric, p_chave numeric, p_data_final timestamp DEFAULT NULL)
RETURNS TABLE(codigo_conta_contabil bigint, id_filial bigint, codigo_filial bigint,
              saldo_anterior numeric, diario_anterior numeric, saldo_debito numeric,
              diario_debito numeric, saldo_credito numeric, diario_credito numeric,
              mes integer)
LANGUAGE plpgsql STABLE AS $$
#variable_conflict use_column
DECLARE
  v_inicio timestamp := date_trunc('day', p_data);
  v_mes0 date := date_trunc('month', p_data)::date;
  v_meses integer := 1;
  v_ultimo date;
  v_fim timestamp;
  v_chaves numeric[];
BEGIN
  IF p_data IS NULL OR p_empresa IS NULL OR p_chave IS NULL THEN
    RETURN;
  END IF;
  IF p_data_final IS NOT NULL THEN
    v_meses := ((extract(year FROM p_data_final) - extract(year FROM v_mes0)) * 12
                + extract(month FROM p_data_final) - extract(month FROM v_mes0))::integer + 1;
    IF v_meses < 1 OR v_meses > 120 THEN
      RAISE EXCEPTION 'ORA-20101: PKG_CONTA_CONTABIL.CONFERE_DIARIO: período inválido (de 1 a 120 meses)';
    END IF;
  END IF;
  v_ultimo := (v_mes0 + make_interval(months => v_meses - 1))::date;
  v_fim := v_mes0 + make_interval(months => v_meses) - interval '1 day';
  v_chaves := velor.numeros_chave(p_chave);
  IF v_meses = 1 THEN
    -- One month: the history before it and the month itself, side by side.
    RETURN QUERY
    WITH b AS (SELECT fi.id_filial, fi.codigo_filial
                 FROM velor_fis.filial fi
                WHERE fi.id_filial = ANY (v_chaves)
               UNION ALL
               SELECT 0, 0 WHERE 0 = ANY (v_chaves)),
         p AS (SELECT a.codigo_conta_contabil AS conta, b.id_filial AS filial, b.codigo_filial AS codigo,
                      coalesce((SELECT s.saldo
                                  FROM velor_fis.saldo_acumulado s
                                 WHERE s.codigo_conta_contabil = a.codigo_conta_contabil
                                   AND s.filial = b.id_filial + 1
                                   AND s.dia < v_inicio::date
                                 ORDER BY s.dia DESC
                                 LIMIT 1), 0) AS anterior
                 FROM velor_fis.conta_contabil a CROSS JOIN b
                WHERE a.codigo_empresa = p_empresa),
         s AS (SELECT sc.codigo_conta_contabil AS conta, coalesce(sc.id_filial, 0) AS filial,
                      sum(sc.total_debito) AS debito, sum(sc.total_credito) AS credito
                 FROM velor_fis.saldo_conta sc
                WHERE sc.data BETWEEN v_inicio AND v_fim
                  AND coalesce(sc.id_filial, 0) = ANY (v_chaves)
                GROUP BY 1, 2),
         h AS (SELECT g.conta, g.filial,
                      sum(CASE WHEN g.no_mes = 0 THEN CASE WHEN g.tipo = 'D' THEN g.valor ELSE -g.valor END END) AS anterior,
                      sum(CASE WHEN g.no_mes = 1 AND g.tipo = 'D' THEN g.valor END) AS debito,
                      sum(CASE WHEN g.no_mes = 1 AND g.tipo = 'C' THEN g.valor END) AS credito
                 FROM (SELECT i.codigo_conta_contabil AS conta, coalesce(i.id_filial, 0) AS filial,
                              CASE WHEN lc.data >= v_inicio THEN 1 ELSE 0 END AS no_mes,
                              i.tipo, sum(i.valor) AS valor
                         FROM velor_fis.lancamento_contabil lc
                         JOIN velor_fis.item_lancamento_contabil i
                           ON i.id_lancamento_contabil = lc.id_lancamento_contabil
                        WHERE lc.data <= v_fim
                        GROUP BY 1, 2, 3, 4) g
                GROUP BY g.conta, g.filial)
    SELECT p.conta, p.filial, p.codigo, p.anterior, coalesce(h.anterior, 0),
           coalesce(s.debito, 0), coalesce(h.debito, 0), coalesce(s.credito, 0),
           coalesce(h.credito, 0), 0
      FROM p
      LEFT JOIN s ON s.conta = p.conta AND s.filial = p.filial
      LEFT JOIN h ON h.conta = p.conta AND h.filial = p.filial
     WHERE p.anterior <> coalesce(h.anterior, 0)
        OR coalesce(s.debito, 0) <> coalesce(h.debito, 0)
        OR coalesce(s.credito, 0) <> coalesce(h.credito, 0);
    RETURN;
  END IF;
  -- A range: the balances before the months where they change.
  RETURN QUERY
  WITH b AS (SELECT fi.id_filial, fi.codigo_filial
               FROM velor_fis.filial fi
              WHERE fi.id_filial = ANY (v_chaves)
             UNION ALL
             SELECT 0, 0 WHERE 0 = ANY (v_chaves)),
       a AS MATERIALIZED (SELECT c.codigo_conta_contabil AS conta
                            FROM velor_fis.conta_contabil c
                           WHERE c.codigo_empresa = p_empresa),
       -- Each month: its index, its first day (the first one's as given) and last day.
       m AS (SELECT g AS mes,
                    CASE WHEN g = 0 THEN v_inicio
                         ELSE (v_mes0 + make_interval(months => g))::timestamp END AS inicio,
                    v_mes0 + make_interval(months => g + 1) - interval '1 day' AS fim
               FROM generate_series(0, v_meses - 1) g),
       -- The journal by period: 0 before the range, k + 1 the days of month k; and whether
       -- an item is in its month's movement.
       j AS MATERIALIZED (
             SELECT i.codigo_conta_contabil AS conta, coalesce(i.id_filial, 0) AS filial,
                    CASE WHEN lc.data < v_inicio THEN 0
                         ELSE ((extract(year FROM lc.data) - extract(year FROM v_mes0)) * 12
                               + extract(month FROM lc.data) - extract(month FROM v_mes0))::integer + 1
                    END AS periodo,
                    sum(CASE WHEN i.tipo = 'D' THEN i.valor ELSE -i.valor END) AS variacao,
                    sum(CASE WHEN i.tipo = 'D' AND lc.data >= v_inicio
                              AND lc.data <= date_trunc('month', lc.data) + interval '1 month - 1 day'
                             THEN i.valor ELSE 0 END) AS debito,
                    sum(CASE WHEN i.tipo = 'C' AND lc.data >= v_inicio
                              AND lc.data <= date_trunc('month', lc.data) + interval '1 month - 1 day'
                             THEN i.valor ELSE 0 END) AS credito
               FROM velor_fis.lancamento_contabil lc
               JOIN velor_fis.item_lancamento_contabil i
                 ON i.id_lancamento_contabil = lc.id_lancamento_contabil
              WHERE lc.data < v_fim + interval '1 day'
              GROUP BY 1, 2, 3),
       -- ...of the chart's accounts and the key's branches.
       jc AS (SELECT j.* FROM j
               WHERE j.filial = ANY (v_chaves) AND j.conta IN (SELECT a.conta FROM a)),
       -- The running balances where they change: before the range (one seek per account and
       -- branch, slot 0), and the last of the days before each later month (slot k).
       s AS (SELECT a.conta, b.id_filial AS filial, 0 AS k,
                    coalesce((SELECT sa.saldo
                                FROM velor_fis.saldo_acumulado sa
                               WHERE sa.codigo_conta_contabil = a.conta
                                 AND sa.filial = b.id_filial + 1
                                 AND sa.dia < v_inicio::date
                               ORDER BY sa.dia DESC
                               LIMIT 1), 0) AS saldo
               FROM a CROSS JOIN b
             UNION ALL
             (SELECT DISTINCT ON (t.conta, t.filial, t.k) t.conta, t.filial, t.k, t.saldo
                FROM (SELECT sa.codigo_conta_contabil AS conta, sa.filial - 1 AS filial,
                             ((extract(year FROM sa.dia) - extract(year FROM v_mes0)) * 12
                              + extract(month FROM sa.dia) - extract(month FROM v_mes0))::integer + 1 AS k,
                             sa.dia, sa.saldo
                        FROM velor_fis.saldo_acumulado sa
                       WHERE sa.dia >= v_inicio::date AND sa.dia < v_ultimo
                         AND sa.codigo_conta_contabil IN (SELECT a.conta FROM a)
                         AND sa.filial - 1 = ANY (v_chaves)) t
               ORDER BY t.conta, t.filial, t.k, t.dia DESC)),
       -- The changes of both sides by account, branch and month.
       ev AS (SELECT e.conta, e.filial, e.k, max(e.saldo) AS saldo, sum(e.variacao) AS variacao
                FROM (SELECT s.conta, s.filial, s.k, s.saldo, 0::numeric AS variacao FROM s
                      UNION ALL
                      SELECT jc.conta, jc.filial, jc.periodo, NULL, jc.variacao FROM jc
                       WHERE jc.periodo < v_meses) e
               GROUP BY 1, 2, 3),
       grupos AS (SELECT ev.*,
                         count(ev.saldo) OVER (PARTITION BY ev.conta, ev.filial ORDER BY ev.k) AS grupo,
                         sum(ev.variacao) OVER (PARTITION BY ev.conta, ev.filial ORDER BY ev.k) AS diario,
                         lead(ev.k, 1, v_meses) OVER (PARTITION BY ev.conta, ev.filial ORDER BY ev.k) AS ate
                    FROM ev),
       antes AS (SELECT g.conta, g.filial, g.k, g.ate, g.diario,
                        max(g.saldo) OVER (PARTITION BY g.conta, g.filial, g.grupo) AS saldo
                   FROM grupos g),
       -- The months whose balance before differs, each difference held to the next change.
       da AS (SELECT an.conta, an.filial, gs.mes, an.saldo, an.diario
                FROM antes an
                CROSS JOIN LATERAL generate_series(an.k, an.ate - 1) gs(mes)
               WHERE an.saldo <> an.diario),
       sc AS (SELECT sc.codigo_conta_contabil AS conta, coalesce(sc.id_filial, 0) AS filial, m.mes,
                     sum(sc.total_debito) AS debito, sum(sc.total_credito) AS credito
                FROM velor_fis.saldo_conta sc
                JOIN m ON sc.data BETWEEN m.inicio AND m.fim
               WHERE sc.data BETWEEN v_inicio AND v_fim
                 AND coalesce(sc.id_filial, 0) = ANY (v_chaves)
                 AND sc.codigo_conta_contabil IN (SELECT a.conta FROM a)
               GROUP BY 1, 2, 3),
       jm AS (SELECT jc.conta, jc.filial, jc.periodo - 1 AS mes, jc.debito, jc.credito
                FROM jc WHERE jc.periodo BETWEEN 1 AND v_meses),
       dm AS (SELECT coalesce(sc.conta, jm.conta) AS conta, coalesce(sc.filial, jm.filial) AS filial,
                     coalesce(sc.mes, jm.mes) AS mes,
                     coalesce(sc.debito, 0) AS s_debito, coalesce(jm.debito, 0) AS j_debito,
                     coalesce(sc.credito, 0) AS s_credito, coalesce(jm.credito, 0) AS j_credito
                FROM sc FULL JOIN jm
                  ON jm.conta = sc.conta AND jm.filial = sc.filial AND jm.mes = sc.mes),
       r AS (SELECT coalesce(da.conta, dm.conta) AS conta, coalesce(da.filial, dm.filial) AS filial,
                    coalesce(da.mes, dm.mes) AS mes, da.saldo, da.diario,
                    dm.s_debito, dm.j_debito, dm.s_credito, dm.j_credito
               FROM da
               FULL JOIN (SELECT * FROM dm
                           WHERE dm.s_debito <> dm.j_debito OR dm.s_credito <> dm.j_credito) dm
                 ON dm.conta = da.conta AND dm.filial = da.filial AND dm.mes = da.mes)
  SELECT r.conta, r.filial, b.codigo_filial,
         coalesce(r.saldo, x.saldo), coalesce(r.diario, x.saldo),
         coalesce(r.s_debito, y.debito, 0), coalesce(r.j_debito, y.debito, 0),
         coalesce(r.s_credito, y.credito, 0), coalesce(r.j_credito, y.credito, 0),
         r.mes
    FROM r
    JOIN b ON b.id_filial = r.filial
    JOIN m ON m.mes = r.mes
    -- The side that agrees, read again for the rows: the balance before the month...
    CROSS JOIN LATERAL (SELECT coalesce((SELECT sa.saldo
                                           FROM velor_fis.saldo_acumulado sa
                                          WHERE sa.codigo_conta_contabil = r.conta
                                            AND sa.filial = r.filial + 1
                                            AND sa.dia < m.inicio::date
                                          ORDER BY sa.dia DESC
                                          LIMIT 1), 0) AS saldo) x
    -- ...and the month's daily totals.
    LEFT JOIN sc y ON y.conta = r.conta AND y.filial = r.filial AND y.mes = r.mes;
END
$$;

-- --- VELOR_FIS.PKG_CONTABILIZACAO ---

-- NULL, or the days ("dd/mm/yyyy, dd/mm/yyyy") of the company's closing releases on or
-- before the last day of the month of the given day that were not reprocessed yet.
CREATE FUNCTION velor_fis.pkg_contabilizacao_verifica_liberacao(p_empresa numeric, p_data timestamp)
RETURNS varchar
LANGUAGE sql STABLE AS $$
  SELECT string_agg(to_char(d.dia, 'DD/MM/YYYY'), ', ' ORDER BY d.dia)
    FROM (SELECT DISTINCT l.data::date AS dia
            FROM velor_fis.liberacao_fechamento l
           WHERE l.codigo_empresa = p_empresa
             AND l.data_reprocessamento IS NULL
             AND l.data::date <= (date_trunc('month', p_data) + interval '1 month - 1 day')::date) d
$$;

-- Money as the posting messages write it: "-1234,56".
CREATE FUNCTION velor_fis.valor_texto(p_valor numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_valor < 0 THEN '-' ELSE '' END
         || trunc(abs(p_valor))::text || ','
         || lpad((trunc(abs(p_valor) * 100) % 100)::bigint::text, 2, '0')
$$;

-- On-line posting of one journal entry: CALL it outside a transaction block; it is its own
-- transaction. The entry's items are the arrays, one element per item (branch NULL or 0 =
-- head office, type 'D' or 'C', amount > 0 with at most two decimals). The entry goes into
-- the journal, and the day totals (SALDO_CONTA) and running balances follow. The accounts
-- of the entry are locked (in code order, so concurrent postings never deadlock) before
-- any total is read, so sessions posting to the same account and day add up exactly.
-- An item, a day total or a balance beyond R$ 10.000.000.000.000,00 refuses the entry.
-- An inconsistent entry keeps nothing and raises "ORA-20100: CTB_ONLINE - Lançamento
-- contábil inconsistente"; its problems stay for grava_inconsistencia until the next
-- refused entry or zera_inconsistencia.
CREATE PROCEDURE velor_fis.pkg_contabilizacao_contabiliza(
    p_empresa bigint, p_data text, p_origem bigint, p_historico text,
    p_contas bigint[], p_filiais bigint[], p_tipos text[], p_valores numeric[],
    INOUT p_id_lancamento bigint DEFAULT NULL)
LANGUAGE plpgsql AS $$
DECLARE
  v_dia date;
  v_y int; v_m int; v_d int;
  v_n int := coalesce(cardinality(p_contas), 0);
  v_problemas text[] := '{}';  -- descriptions
  v_chaves int[] := '{}';      -- item number, NULL for the whole entry
  v_docs text[] := '{}';
  v_debitos numeric := 0;
  v_creditos numeric := 0;
  v_fechamento timestamp;
  v_conta record;
  v_tipo text;
  v_valor numeric;
  v_filial bigint;
  v_doc text;
  v_total record;
  v_dia_fmt text;
  -- Largest item, day total (debits or credits of an account at a branch) and balance:
  -- R$ 10.000.000.000.000,00, the same bound as the embedded engine's.
  c_limite CONSTANT numeric := 10000000000000.00;
  v_soma record;
  v_maior numeric;
  v_classificacao text;
BEGIN
  IF p_data ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?$' THEN
    v_y := substr(p_data, 1, 4)::int;
    v_m := substr(p_data, 6, 2)::int;
    v_d := substr(p_data, 9, 2)::int;
    IF v_m BETWEEN 1 AND 12 AND v_d >= 1
       AND v_d <= extract(day FROM make_date(v_y, v_m, 1) + interval '1 month - 1 day')
       AND (length(p_data) = 10 OR (substr(p_data, 12, 2)::int <= 23
            AND substr(p_data, 15, 2)::int <= 59 AND substr(p_data, 18, 2)::int <= 59)) THEN
      v_dia := make_date(v_y, v_m, v_d);
    END IF;
  END IF;
  IF v_dia IS NULL THEN
    v_problemas := v_problemas || ('Data do lançamento inválida: "' || coalesce(p_data, '') || '"');
    v_chaves := v_chaves || NULL::int;
    v_docs := v_docs || p_historico;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM velor_fis.empresa WHERE codigo_empresa = p_empresa) THEN
    v_problemas := v_problemas || ('Empresa ' || coalesce(p_empresa::text, '') || ' inexistente');
    v_chaves := v_chaves || NULL::int;
    v_docs := v_docs || p_historico;
  END IF;
  IF v_dia IS NOT NULL THEN
    SELECT data_fechamento INTO v_fechamento
      FROM velor_fis.fechamento_contabil WHERE codigo_empresa = p_empresa;
    IF v_fechamento IS NOT NULL AND v_fechamento >= v_dia THEN
      v_problemas := v_problemas || ('Data ' || to_char(v_dia, 'DD/MM/YYYY')
        || ' em período encerrado (encerrado até ' || to_char(v_fechamento, 'DD/MM/YYYY') || ')');
      v_chaves := v_chaves || NULL::int;
      v_docs := v_docs || p_historico;
    END IF;
  END IF;
  IF v_n = 0 THEN
    v_problemas := v_problemas || 'Lançamento sem itens'::text;
    v_chaves := v_chaves || NULL::int;
    v_docs := v_docs || p_historico;
  END IF;

  FOR i IN 1 .. v_n LOOP
    v_doc := 'Conta ' || coalesce(p_contas[i]::text, '');
    v_tipo := p_tipos[i];
    v_valor := p_valores[i];
    v_filial := p_filiais[i];
    IF v_tipo IS NULL OR v_tipo NOT IN ('D', 'C') THEN
      v_problemas := v_problemas || ('Tipo do item inválido: ''' || coalesce(v_tipo, '')
                                     || ''' (use D ou C)');
      v_chaves := v_chaves || i;
      v_docs := v_docs || v_doc;
    END IF;
    IF v_valor IS NULL OR v_valor <= 0 OR v_valor <> round(v_valor, 2) THEN
      v_problemas := v_problemas || ('Valor do item inválido: '
                                     || velor_fis.valor_texto(coalesce(v_valor, 0)));
      v_chaves := v_chaves || i;
      v_docs := v_docs || v_doc;
    ELSIF v_valor > c_limite THEN
      v_problemas := v_problemas || ('Valor do item acima do limite de '
                                     || velor_fis.valor_texto(c_limite) || ': '
                                     || velor_fis.valor_texto(v_valor));
      v_chaves := v_chaves || i;
      v_docs := v_docs || v_doc;
    ELSIF v_tipo = 'D' THEN
      v_debitos := v_debitos + v_valor;
    ELSIF v_tipo = 'C' THEN
      v_creditos := v_creditos + v_valor;
    END IF;
    SELECT c.codigo_empresa, c.ativa, c.classificacao,
           EXISTS (SELECT 1 FROM velor_fis.conta_contabil f
                    WHERE f.codigo_empresa = c.codigo_empresa
                      AND f.classificacao > c.classificacao || '.'
                      AND f.classificacao < c.classificacao || '/') AS filhos
      INTO v_conta
      FROM velor_fis.conta_contabil c WHERE c.codigo_conta_contabil = p_contas[i];
    IF NOT FOUND THEN
      v_problemas := v_problemas || ('Conta contábil ' || coalesce(p_contas[i]::text, '')
                                     || ' inexistente');
      v_chaves := v_chaves || i;
      v_docs := v_docs || v_doc;
    ELSE
      IF v_conta.codigo_empresa IS DISTINCT FROM p_empresa THEN
        v_problemas := v_problemas || ('Conta contábil ' || v_conta.classificacao
                                       || ' não pertence à empresa ' || coalesce(p_empresa::text, ''));
        v_chaves := v_chaves || i;
        v_docs := v_docs || v_doc;
      END IF;
      IF v_conta.ativa <> 1 THEN
        v_problemas := v_problemas || ('Conta contábil ' || v_conta.classificacao || ' inativa');
        v_chaves := v_chaves || i;
        v_docs := v_docs || v_doc;
      END IF;
      IF v_conta.filhos THEN
        v_problemas := v_problemas || ('Conta contábil ' || v_conta.classificacao
                                       || ' possui contas subordinadas');
        v_chaves := v_chaves || i;
        v_docs := v_docs || v_doc;
      END IF;
    END IF;
    IF v_filial IS NOT NULL AND v_filial <> 0
       AND NOT EXISTS (SELECT 1 FROM velor_fis.filial
                        WHERE id_filial = v_filial AND codigo_empresa = p_empresa) THEN
      v_problemas := v_problemas || ('Filial ' || v_filial || ' inexistente na empresa '
                                     || coalesce(p_empresa::text, ''));
      v_chaves := v_chaves || i;
      v_docs := v_docs || v_doc;
    END IF;
  END LOOP;
  IF v_n > 0 AND v_debitos <> v_creditos THEN
    v_problemas := v_problemas || ('Total de débitos (' || velor_fis.valor_texto(v_debitos)
      || ') diferente do total de créditos (' || velor_fis.valor_texto(v_creditos) || ')');
    v_chaves := v_chaves || NULL::int;
    v_docs := v_docs || p_historico;
  END IF;

  -- A consistent entry is written in a block of its own: a day total or a balance it would
  -- push beyond the limit undoes the whole block, and the entry is refused like the others.
  IF cardinality(v_problemas) = 0 THEN
    BEGIN
      -- Lock the entry's accounts, in code order, before reading any total.
      PERFORM 1 FROM velor_fis.conta_contabil
        WHERE codigo_conta_contabil = ANY (p_contas)
        ORDER BY codigo_conta_contabil
        FOR NO KEY UPDATE;

      INSERT INTO velor_fis.lancamento_contabil(codigo_empresa, data, origem, historico)
      VALUES (p_empresa, v_dia, p_origem, p_historico)
      RETURNING id_lancamento_contabil INTO p_id_lancamento;
      INSERT INTO velor_fis.item_lancamento_contabil(id_lancamento_contabil, codigo_conta_contabil,
                                                     id_filial, tipo, valor)
      SELECT p_id_lancamento, t.conta, t.filial, t.tipo, t.valor
        FROM unnest(p_contas, p_filiais, p_tipos, p_valores) WITH ORDINALITY
             AS t(conta, filial, tipo, valor, n)
       ORDER BY t.n;

      FOR v_total IN
        SELECT t.conta, coalesce(t.filial, 0) AS filial,
               sum(CASE WHEN t.tipo = 'D' THEN t.valor ELSE 0 END) AS debito,
               sum(CASE WHEN t.tipo = 'C' THEN t.valor ELSE 0 END) AS credito
          FROM unnest(p_contas, p_filiais, p_tipos, p_valores) AS t(conta, filial, tipo, valor)
         GROUP BY t.conta, coalesce(t.filial, 0)
         ORDER BY 1, 2
      LOOP
        SELECT classificacao INTO v_classificacao
          FROM velor_fis.conta_contabil WHERE codigo_conta_contabil = v_total.conta;
        INSERT INTO velor_fis.saldo_conta AS s(codigo_conta_contabil, id_filial, data,
                                               total_debito, total_credito)
        VALUES (v_total.conta, nullif(v_total.filial, 0), v_dia, v_total.debito, v_total.credito)
        ON CONFLICT (codigo_conta_contabil, id_filial, data) DO UPDATE
          SET total_debito = s.total_debito + excluded.total_debito,
              total_credito = s.total_credito + excluded.total_credito
        RETURNING s.total_debito, s.total_credito INTO v_soma;
        IF v_soma.total_debito > c_limite OR v_soma.total_credito > c_limite THEN
          v_problemas := v_problemas || ('Total do dia da conta contábil ' || v_classificacao
                                         || ' acima do limite de ' || velor_fis.valor_texto(c_limite));
          v_chaves := v_chaves || NULL::int;
          v_docs := v_docs || ('Conta ' || v_total.conta);
        END IF;
        CONTINUE WHEN v_total.debito = v_total.credito;
        -- Running balance: the day gets a row carrying the balance before it, then the
        -- movement goes into that day and every later one.
        INSERT INTO velor_fis.saldo_acumulado(codigo_conta_contabil, filial, dia, saldo)
        SELECT v_total.conta, v_total.filial + 1, v_dia,
               coalesce((SELECT a.saldo FROM velor_fis.saldo_acumulado a
                          WHERE a.codigo_conta_contabil = v_total.conta
                            AND a.filial = v_total.filial + 1 AND a.dia < v_dia
                          ORDER BY a.dia DESC LIMIT 1), 0)
        ON CONFLICT DO NOTHING;
        UPDATE velor_fis.saldo_acumulado
           SET saldo = saldo + (v_total.debito - v_total.credito)
         WHERE codigo_conta_contabil = v_total.conta AND filial = v_total.filial + 1
           AND dia >= v_dia;
        SELECT max(abs(saldo)) INTO v_maior
          FROM velor_fis.saldo_acumulado
         WHERE codigo_conta_contabil = v_total.conta AND filial = v_total.filial + 1
           AND dia >= v_dia;
        IF v_maior > c_limite THEN
          v_problemas := v_problemas || ('Saldo da conta contábil ' || v_classificacao
                                         || ' acima do limite de ' || velor_fis.valor_texto(c_limite));
          v_chaves := v_chaves || NULL::int;
          v_docs := v_docs || ('Conta ' || v_total.conta);
        END IF;
      END LOOP;
      IF cardinality(v_problemas) > 0 THEN
        RAISE EXCEPTION USING ERRCODE = 'VL100', MESSAGE = 'acima do limite';
      END IF;
    EXCEPTION WHEN SQLSTATE 'VL100' THEN
      p_id_lancamento := NULL;  -- the block's writes are undone; the problems stay
    END;
  END IF;

  IF cardinality(v_problemas) > 0 THEN
    -- Keep the problems past the error: commit them alone, then raise.
    DELETE FROM pg_temp.inconsistencia_pendente;
    INSERT INTO pg_temp.inconsistencia_pendente(ordem, codigo_empresa, data, chave, especie,
                                                documento, descricao_erro)
    SELECT t.ordem, p_empresa, v_dia, t.chave, 'LANCAMENTO', t.doc, t.problema
      FROM unnest(v_problemas, v_chaves, v_docs) WITH ORDINALITY AS t(problema, chave, doc, ordem);
    COMMIT;
    RAISE EXCEPTION 'ORA-20100: CTB_ONLINE - Lançamento contábil inconsistente';
  END IF;
END
$$;

-- --- VELOR_FIS.PKG_INCONSISTENCIA_CONTABIL ---

-- Copies the problems of the last refused posting into INCONSISTENCIA_CONTABILIZACAO.
CREATE FUNCTION velor_fis.pkg_inconsistencia_contabil_grava_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO pg_temp.inconsistencia_contabilizacao(codigo_empresa, data, chave, especie,
                                                    documento, descricao_erro)
  SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
    FROM pg_temp.inconsistencia_pendente ORDER BY ordem;
END
$$;

CREATE FUNCTION velor_fis.pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM pg_temp.inconsistencia_pendente;
END
$$;
